#!/usr/bin/env bash
# Makes the small movies the video tests play (committed under
# tests/data/video/; run again only to change them). Needs ffmpeg with
# libtheora, libvpx, libvorbis, libx264 and its AAC encoder (Debian's ffmpeg).
#   clip.ogv      Theora 64x48, 30 fps, 1 s: red for 15 frames, then blue
#   clip_m.ogv    its mask: left half white (opaque), right half black
# Both carry a 2x2 grey square moving along the top rows, so that every
# frame differs: ffmpeg leaves repeated frames out of an Ogg stream, and a
# layer movie counts the frames it is given.
#   movie.webm    VP8 + Vorbis, 64x48, 30 fps, 1 s green with a 440 Hz tone
#   movie.mp4     H.264 + AAC, 64x48, 30 fps, 1 s yellow with an 880 Hz tone
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/../.." && pwd)/tests/data/video}
mkdir -p "$out"
ff=(ffmpeg -hide_banner -loglevel error -y)

dot=(-f lavfi -i "color=c=gray:s=2x2:r=30:d=1")
move="overlay=x='mod(n*2,64)':y=0,format=yuv420p"
"${ff[@]}" -f lavfi -i "color=c=red:s=64x48:r=30:d=0.5" -f lavfi -i "color=c=blue:s=64x48:r=30:d=0.5" "${dot[@]}" \
  -filter_complex "[0][1]concat=n=2:v=1:a=0[b];[b][2]$move" -c:v libtheora -q:v 8 -g 15 "$out/clip.ogv"
"${ff[@]}" -f lavfi -i "color=c=white:s=32x48:r=30:d=1" -f lavfi -i "color=c=black:s=32x48:r=30:d=1" "${dot[@]}" \
  -filter_complex "[0][1]hstack[b];[b][2]$move" -c:v libtheora -q:v 8 -g 15 "$out/clip_m.ogv"
"${ff[@]}" -f lavfi -i "color=c=green:s=64x48:r=30:d=1" -f lavfi -i "sine=frequency=440:duration=1:sample_rate=44100" \
  -c:v libvpx -b:v 200k -pix_fmt yuv420p -c:a libvorbis -q:a 2 -ac 2 -shortest "$out/movie.webm"
"${ff[@]}" -f lavfi -i "color=c=yellow:s=64x48:r=30:d=1" -f lavfi -i "sine=frequency=880:duration=1:sample_rate=44100" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k -ac 2 -shortest "$out/movie.mp4"
ls -l "$out"

#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velkora
# needs. Idempotent and quick when everything is present: apt is only run for
# packages that are missing. Run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git python3
  # engine libraries
  libsdl2-dev liblua5.1-0-dev lua-socket-dev zlib1g-dev libpng-dev libjpeg-dev
  libogg-dev libvorbis-dev libtheora-dev libfreetype-dev libfontconfig-dev
  libssl-dev libboost-dev libdeflate-dev
  # full-screen movies
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # default Japanese faces
  fonts-ipafont-gothic fonts-ipafont-mincho
  # the GPU renderer: GL and EGL headers, Mesa's drivers (llvmpipe for
  # headless GPU runs and their tests)
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  # tests and benchmarks
  libgtest-dev libbenchmark-dev
  # fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # test-data generators and benchmark references
  vorbis-tools ffmpeg libpixman-1-dev
  # the demo's asset generator (tools/demo/make_demo_assets.py)
  python3-pil python3-numpy sox espeak-ng fonts-dejavu-core
  # the window test under a real X server (Xvfb, xwininfo, xdotool, import)
  xvfb x11-utils xdotool imagemagick
  # the window test reads the pointer picture (XFixes)
  libx11-dev libxfixes-dev
  # the HTTP test server's certificates (the server itself is python3)
  openssl
  # the debug server's inspector page test in a headless browser
  chromium
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

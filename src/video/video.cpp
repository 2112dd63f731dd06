/*
 * Plays a full-screen movie through FFmpeg functions loaded at run time. open() builds a custom
 * AVIO context over a CFile and opens the best video stream. When a mixer is given, it also opens
 * the best audio stream, with a resampler to 16-bit stereo at 44.1 kHz. It then builds a black
 * backdrop and a fitted picture layer as the overlay. Each update() decodes pictures until one is
 * not yet due and converts only the newest due one, then tops up a looping sound buffer so it
 * stays kLeadFrames ahead of its play cursor. Both decoders share one demuxer, so reading for one
 * stream queues packets for the other; end-of-file and flush flags move each stream from draining
 * to ended, and update() stops playback once pictures and sound have both played out.
 */
#include "video/video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "display/display_object.h"
#include "display/layer.h"
#include "display/layer_pair.h"
#include "file/file.h"
#include "platform/clock.h"
#include "render/graphics_renderer.h"
#include "render/surface.h"
#include "sound/sound_buffer.h"
#include "sound/sound_mixer.h"
#include "video/ffmpeg_library.h"

namespace velkora {

namespace {

// The FFmpeg functions; only called once open() has loaded them.
const SFfmpeg& ff() { return *loadedFfmpeg(); }

// Size of the buffer handed to avio_alloc_context; after that AVIO owns it, and the destructor
// frees it through io_->buffer.
constexpr int kIoBlock = 65536;
constexpr uint32_t kSoundRate = 44100;
constexpr uint32_t kBufferFrames = kSoundRate;     // one second of ring
// 22050 frames, half a second at 44.1 kHz.
constexpr uint32_t kLeadFrames = kSoundRate / 2;   // kept written ahead of the cursor
// Packets held for one stream while the other is read: a file that starves
// one stream for longer than this is treated as having ended it.
constexpr size_t kQueueBytes = 64u << 20;
// Caps the count of queued packets per stream, alongside the byte cap above.
constexpr size_t kQueuePackets = 4096;
// open() rejects decoder dimensions above this, so a file's header cannot size the surface beyond
// 16384 on a side.
constexpr int kMaxSide = 16384;

// AVIO read callback over the CFile; a zero-byte read is reported as AVERROR_EOF, the value AVIO
// expects at the end.
int readFile(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<CFile*>(opaque);
  const size_t n = file->read(buffer, static_cast<size_t>(size));
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

// AVIO seek callback: AVSEEK_SIZE asks only for the total size, and the AVSEEK_FORCE bit is
// stripped so CFile::seek gets a plain SEEK_SET/CUR/END; the new position or -1 is returned.
int64_t seekFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<CFile*>(opaque);
  if (whence == AVSEEK_SIZE) return file->size();
  if (file->seek(offset, whence & ~AVSEEK_FORCE) != 0) return -1;
  return file->tell();
}

// Prefers the renderer's own layer type and falls back to the generic CLayer when it returns none.
std::shared_ptr<ILayer> makeLayer(IGraphicsRenderer& renderer) {
  std::shared_ptr<ILayer> layer = renderer.createLayer();
  if (!layer) layer = std::make_shared<CLayer>(&renderer);
  return layer;
}

// Uses best_effort_timestamp, then pts, and returns -1 when neither is set; a pts of 90000 in a
// 1/90000 time base gives 1000 ms.
int64_t frameTimeMs(const AVFrame* frame, AVRational base) {
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts == AV_NOPTS_VALUE) return -1;
  return ff().av_rescale_q(pts, base, AVRational{1, 1000});
}

}  // namespace

// Converts volume to hundredths of a decibel, 2000 * log10(volume / 1000), rounded half up; 100
// gives log10(0.1) = -1, so -2000.
int CVideo::attenuationFromVolume(int volume) {
  if (volume >= 1000) return 0;
  if (volume <= 0) return -10000;
  return static_cast<int>(std::floor(std::log10(volume / 1000.0) * 20.0 * 100.0 + 0.5));
}

CVideo::CVideo(Clock clock) : clock_(std::move(clock)) {}

CVideo::~CVideo() {
  // Stops the sound buffer first; the early return below matters because ff() dereferences the
  // loader's result.
  stop();
  // Nothing below exists unless open() loaded FFmpeg.
  if (!loadedFfmpeg()) return;
  clearQueue(videoPackets_);
  clearQueue(audioPackets_);
  ff().av_frame_free(&frame_);
  ff().av_frame_free(&audioFrame_);
  ff().av_packet_free(&packet_);
  ff().sws_freeContext(scaler_);
  ff().swr_free(&resampler_);
  ff().avcodec_free_context(&video_);
  ff().avcodec_free_context(&audio_);
  if (format_) ff().avformat_close_input(&format_);
  // With AVFMT_FLAG_CUSTOM_IO, closing the input leaves pb alone, so the AVIO context and its
  // buffer are freed here.
  if (io_) {
    ff().av_freep(&io_->buffer);
    ff().avio_context_free(&io_);
  }
}

// The injected clock wins; without one the platform millisecond clock is used.
uint32_t CVideo::now() const { return clock_ ? clock_() : platform::clockMs(); }

int CVideo::width() const { return video_ ? video_->width : 0; }
int CVideo::height() const { return video_ ? video_->height : 0; }

// Frees every queued packet and resets the byte count, so the queue is reusable.
void CVideo::clearQueue(CPacketQueue& queue) {
  for (AVPacket* p : queue.packets) ff().av_packet_free(&p);
  queue.packets.clear();
  queue.bytes = 0;
}

// Returns true on any failure and leaves whatever was allocated for the destructor to free; a
// second call on an opened player also returns true.
bool CVideo::open(std::shared_ptr<CFile> file, IGraphicsRenderer& renderer, int stageWidth, int stageHeight,
                  std::shared_ptr<CSoundMixer> mixer, int attenuation) {
  if (!file || file->size() < 0 || format_) return true;
  std::string why;
  if (!ffmpeg(&why)) {
    // The missing-FFmpeg message is printed once per process, however many movies fail.
    static std::once_flag told;
    std::call_once(told, [&why] { std::fprintf(stderr, "velkora: videos cannot play without FFmpeg: %s\n", why.c_str()); });
    return true;
  }
  file_ = std::move(file);
  // AVIO starts reading at the file's current position, so the file is rewound first.
  file_->seek(0, SEEK_SET);
  auto* ioBuffer = static_cast<unsigned char*>(ff().av_malloc(kIoBlock));
  if (!ioBuffer) return true;
  // The AVIO context is read-only, with no write callback; its opaque pointer is the raw file,
  // kept alive by file_.
  io_ = ff().avio_alloc_context(ioBuffer, kIoBlock, 0, file_.get(), readFile, nullptr, seekFile);
  if (!io_) {
    ff().av_free(ioBuffer);
    return true;
  }
  format_ = ff().avformat_alloc_context();
  if (!format_) return true;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // No URL is given because pb supplies the bytes.
  if (ff().avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
    format_ = nullptr;  // freed by the failed open
    return true;
  }
  if (ff().avformat_find_stream_info(format_, nullptr) < 0) return true;

  // Returns true on failure, like open(); out may already be allocated when it fails, which the
  // caller or the destructor frees.
  auto openDecoder = [this](int index, AVCodecContext*& out) {
    const AVCodecParameters* par = format_->streams[index]->codecpar;
    const AVCodec* codec = ff().avcodec_find_decoder(par->codec_id);
    if (!codec) return true;
    out = ff().avcodec_alloc_context3(codec);
    if (!out || ff().avcodec_parameters_to_context(out, par) < 0) return true;
    // The decoder is kept single-threaded.
    out->thread_count = 1;  // the engine thread decodes; no hidden threads
    return ff().avcodec_open2(out, codec, nullptr) < 0;
  };
  videoStream_ = ff().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoStream_ < 0 || openDecoder(videoStream_, video_)) return true;
  if (video_->width <= 0 || video_->height <= 0 || video_->width > kMaxSide || video_->height > kMaxSide) return true;
  const AVRational rate = ff().av_guess_frame_rate(format_, format_->streams[videoStream_], nullptr);
  // Frame duration rounded to whole ms: 30000/1001 fps gives 1000 * 1001 / 30000 = 33.4, so 33;
  // rates above 2000 fps would round to 0, hence the floor of 1. An unknown rate keeps the default
  // 33.
  if (rate.num > 0 && rate.den > 0) frameDurationMs_ = std::max<int64_t>(1, ff().av_rescale(1000, rate.den, rate.num));

  if (mixer) {
    // Passing the video stream as the related stream prefers audio from the same program.
    audioStream_ = ff().av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
    // A failed audio decoder is not fatal: the movie plays silent.
    if (audioStream_ >= 0 && openDecoder(audioStream_, audio_)) {
      ff().avcodec_free_context(&audio_);
      audioStream_ = -1;
    }
    if (audio_) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      // When the decoder reports no channels, a default 2-channel layout is filled in so the
      // resampler has an input layout.
      if (audio_->ch_layout.nb_channels <= 0) ff().av_channel_layout_default(&audio_->ch_layout, 2);
      if (ff().swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kSoundRate, &audio_->ch_layout,
                              audio_->sample_fmt, audio_->sample_rate, 0, nullptr) < 0 ||
          ff().swr_init(resampler_) < 0) {
        ff().swr_free(&resampler_);
        ff().avcodec_free_context(&audio_);
        audioStream_ = -1;
      }
    }
  }
  // Without audio the sound counts as ended from the start, so decodeAudio does nothing and
  // update() can finish on pictures alone.
  audioEnded_ = audio_ == nullptr;

  packet_ = ff().av_packet_alloc();
  frame_ = ff().av_frame_alloc();
  audioFrame_ = ff().av_frame_alloc();
  if (!packet_ || !frame_ || !audioFrame_) return true;

  // The picture: the movie's size, scaled to fit the stage over black.
  surface_ = renderer.createSurface();
  // The surface keeps the movie's native size (create returns true on failure); fitting to the
  // stage is done by layer scale.
  if (!surface_ || surface_->create(video_->width, video_->height, ISurface::PIXEL_X8R8G8B8)) return true;
  surface_->fill(0xFF000000u);
  // A 1x1 black surface whose layer is scaled by the stage width and height covers the whole
  // stage.
  auto black = renderer.createSurface();
  if (!black || black->create(1, 1, ISurface::PIXEL_X8R8G8B8)) return true;
  black->fill(0xFF000000u);
  auto backdrop = makeLayer(renderer);
  backdrop->setSurface(black);
  backdrop->setXScale(static_cast<float>(stageWidth));
  backdrop->setYScale(static_cast<float>(stageHeight));
  picture_ = makeLayer(renderer);
  picture_->setSurface(surface_);
  // One scale fits both sides: an 800x600 stage and a 1280x720 movie give min(0.625, 0.833) =
  // 0.625, so 800x450 at left 0 and top (600 - 450) / 2 = 75.
  const float scale = std::min(static_cast<float>(stageWidth) / static_cast<float>(video_->width),
                               static_cast<float>(stageHeight) / static_cast<float>(video_->height));
  picture_->setXScale(scale);
  picture_->setYScale(scale);
  picture_->setLeft((static_cast<float>(stageWidth) - static_cast<float>(video_->width) * scale) * 0.5f);
  picture_->setTop((static_cast<float>(stageHeight) - static_cast<float>(video_->height) * scale) * 0.5f);
  // The movie over black, scaled to fit the game screen at one scale.
  overlay_ = std::make_shared<CLayerPair>(backdrop, picture_);

  if (audio_) {
    SoundBufferFormat fmt;
    fmt.sampleRate = kSoundRate;
    fmt.bitsPerSample = 16;
    fmt.channels = 2;
    sound_ = mixer->createBuffer(fmt, kBufferFrames * fmt.blockAlign());
    if (sound_) {
      sound_->setVolume(attenuation);
    } else {
      // Without a buffer the sound counts as ended, so the end check waits only on pictures.
      audioEnded_ = true;
    }
  }
  // playing_ is set only when every step above succeeded.
  playing_ = true;
  return false;
}

// Demuxes until one packet of either open stream is queued, so true does not mean the caller's
// stream got one; callers loop on their own queue.
bool CVideo::readPacket() {
  if (endOfFile_) return false;
  for (;;) {
    if (ff().av_read_frame(format_, packet_) < 0) {
      endOfFile_ = true;
      return false;
    }
    CPacketQueue* queue = nullptr;
    if (packet_->stream_index == videoStream_) queue = &videoPackets_;
    // Audio packets are dropped when the audio decoder was closed.
    if (packet_->stream_index == audioStream_ && audio_) queue = &audioPackets_;
    if (!queue) {
      ff().av_packet_unref(packet_);
      continue;
    }
    // A full queue ends reading for both streams: endOfFile_ also stops the stream that was still
    // being fed.
    if (queue->packets.size() >= kQueuePackets || queue->bytes + static_cast<size_t>(packet_->size) > kQueueBytes) {
      // The other stream starves: this one waits no longer for it.
      ff().av_packet_unref(packet_);
      endOfFile_ = true;
      return false;
    }
    AVPacket* copy = ff().av_packet_alloc();
    if (!copy) {
      ff().av_packet_unref(packet_);
      endOfFile_ = true;
      return false;
    }
    // Ownership moves to the copy, leaving packet_ blank for the next av_read_frame.
    ff().av_packet_move_ref(copy, packet_);
    queue->bytes += static_cast<size_t>(copy->size);
    queue->packets.push_back(copy);
    return true;
  }
}

// Send/receive loop: EAGAIN means the decoder needs input; any other error, including the EOF that
// follows a drain, ends the video.
bool CVideo::decodeVideo() {
  for (;;) {
    const int got = ff().avcodec_receive_frame(video_, frame_);
    if (got == 0) return true;
    if (got != AVERROR(EAGAIN)) {
      videoEnded_ = true;
      return false;
    }
    // Reading may only fill the audio queue, so this loops until a video packet arrives or the
    // file ends.
    while (videoPackets_.packets.empty()) {
      if (!readPacket()) break;
    }
    if (videoPackets_.packets.empty()) {
      if (videoFlushed_) {
        videoEnded_ = true;
        return false;
      }
      // A null packet puts the decoder into draining; buffered frames then come out through
      // receive_frame.
      ff().avcodec_send_packet(video_, nullptr);  // drain what the decoder holds
      videoFlushed_ = true;
      continue;
    }
    AVPacket* p = videoPackets_.packets.front();
    videoPackets_.packets.pop_front();
    videoPackets_.bytes -= static_cast<size_t>(p->size);
    ff().avcodec_send_packet(video_, p);  // a broken packet is skipped
    ff().av_packet_free(&p);
  }
}

// pcm_ holds interleaved 16-bit stereo, and pcmRead_ counts int16 values, so (size - pcmRead_) / 2
// is the number of unread frames.
void CVideo::decodeAudio(size_t frames) {
  while (!audioEnded_ && (pcm_.size() - pcmRead_) / 2 < frames) {
    const int got = ff().avcodec_receive_frame(audio_, audioFrame_);
    if (got == 0) {
      // An upper bound on output frames, including any held inside the resampler; pcm_ grows by
      // that much and then shrinks to the count actually converted.
      const int capacity = ff().swr_get_out_samples(resampler_, audioFrame_->nb_samples);
      if (capacity <= 0) continue;
      const size_t old = pcm_.size();
      pcm_.resize(old + static_cast<size_t>(capacity) * 2);
      uint8_t* out = reinterpret_cast<uint8_t*>(pcm_.data() + old);
      const int n = ff().swr_convert(resampler_, &out, capacity, const_cast<const uint8_t**>(audioFrame_->extended_data),
                                audioFrame_->nb_samples);
      // A negative result from swr_convert counts as no output.
      pcm_.resize(old + static_cast<size_t>(std::max(n, 0)) * 2);
      ff().av_frame_unref(audioFrame_);
      continue;
    }
    if (got != AVERROR(EAGAIN)) {
      audioEnded_ = true;
      break;
    }
    while (audioPackets_.packets.empty()) {
      if (!readPacket()) break;
    }
    if (audioPackets_.packets.empty()) {
      if (audioFlushed_) {
        audioEnded_ = true;
        break;
      }
      ff().avcodec_send_packet(audio_, nullptr);
      audioFlushed_ = true;
      continue;
    }
    AVPacket* p = audioPackets_.packets.front();
    audioPackets_.packets.pop_front();
    audioPackets_.bytes -= static_cast<size_t>(p->size);
    ff().avcodec_send_packet(audio_, p);
    ff().av_packet_free(&p);
  }
  // Drop what has been copied out, now and then, so the vector stays small.
  if (pcmRead_ > 0 && pcmRead_ * 2 > pcm_.size()) {
    // Compaction runs only when more than half has been consumed: with size 10000 and pcmRead_
    // 6000, the first 6000 values are erased.
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<ptrdiff_t>(pcmRead_));
    pcmRead_ = 0;
  }
}

// Keeps the looping buffer kLeadFrames ahead of its play cursor; block is one 4-byte frame of
// 16-bit stereo.
void CVideo::feedSound(uint32_t) {
  if (!sound_) return;
  const uint32_t block = 4;
  const uint32_t size = sound_->size();
  const uint32_t cursor = sound_->currentPosition();
  // The modular difference covers wraparound: size 176400, last 170000, cursor 4000 gives (4000 +
  // 176400 - 170000) % 176400 = 10400 bytes, 2600 frames.
  if (sound_->isPlaying()) played_ += ((cursor + size - lastCursor_) % size) / block;
  lastCursor_ = cursor;
  if (written_ < played_) written_ = played_;  // an underrun: write from the cursor on
  const uint64_t ahead = written_ - played_;
  if (ahead >= kLeadFrames) return;
  uint32_t want = static_cast<uint32_t>(kLeadFrames - ahead);
  decodeAudio(want);
  // With nothing queued ahead, writing restarts at the play cursor.
  if (written_ == played_) writeOffset_ = cursor;
  while (want > 0) {
    // Each chunk stops at the end of the ring, and the next pass continues from offset 0.
    const uint32_t chunk = std::min(want, (size - writeOffset_) / block);
    uint8_t* dst = nullptr;
    // lock returns true on failure; the rest is retried on a later update.
    if (sound_->lock(writeOffset_, chunk * block, dst)) return;
    const size_t available = (pcm_.size() - pcmRead_) / 2;
    const size_t fromMovie = std::min<size_t>(available, chunk);
    std::memcpy(dst, pcm_.data() + pcmRead_, fromMovie * block);
    // A shortfall of decoded sound is padded with silence so the lead stays constant; only movie
    // frames count toward soundWritten_.
    std::memset(dst + fromMovie * block, 0, (chunk - fromMovie) * block);
    sound_->unlock();
    pcmRead_ += fromMovie * 2;
    soundWritten_ += fromMovie;
    written_ += chunk;
    writeOffset_ = (writeOffset_ + chunk * block) % size;
    want -= chunk;
  }
  // The buffer starts looping after its first fill.
  if (!sound_->isPlaying()) sound_->play(true);
}

void CVideo::showFrame(AVFrame* frame) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  // A frame whose size differs from the surface is not drawn, and the surface is never resized.
  if (frame->width != surface_->width() || frame->height != surface_->height() || format == AV_PIX_FMT_NONE) return;
  // Converts only pixel format: the output size equals the input. BGR0 is byte-wise B, G, R, pad,
  // the order the X8R8G8B8 surface is filled with.
  scaler_ = ff().sws_getCachedContext(scaler_, frame->width, frame->height, format, frame->width, frame->height,
                                 AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return;
  surface_->lock();
  uint8_t* dst[4] = {surface_->scanline(0), nullptr, nullptr, nullptr};
  int stride[4] = {surface_->pitch(), 0, 0, 0};
  if (!dst[0]) return;
  ff().sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, dst, stride);
  surface_->finishLoading();
  // Marks the layer content dirty so the stage redraws it.
  picture_->addDirtyFlags(kDirtyContent);
  ++framesShown_;
}

void CVideo::update() {
  if (!playing_) return;
  const uint32_t t = now();
  if (!started_) {
    start_ = t;
    started_ = true;
  }
  // Unsigned subtraction before widening keeps elapsed right across a wrap of the 32-bit clock.
  const int64_t elapsed = static_cast<int64_t>(t - start_);

  // The newest picture that is due; later ones wait in frame_.
  AVFrame* due = nullptr;
  // Decodes until a frame is not yet due; each due frame replaces the last in due, so only the
  // newest is converted, and the first future frame waits in frame_ with haveNext_ set.
  for (;;) {
    if (!haveNext_) {
      if (videoEnded_ || !decodeVideo()) break;
      haveNext_ = true;
      nextTime_ = frameTimeMs(frame_, format_->streams[videoStream_]->time_base);
      // A frame without a timestamp gets 0 if first, else last time plus one frame duration: 1000
      // + 33 = 1033.
      if (nextTime_ < 0) nextTime_ = lastTime_ < 0 ? 0 : lastTime_ + frameDurationMs_;
    }
    if (nextTime_ > elapsed) break;
    if (!due) due = ff().av_frame_alloc();
    if (!due) break;
    // av_frame_move_ref needs a blank destination, so an earlier due frame is released first.
    ff().av_frame_unref(due);
    ff().av_frame_move_ref(due, frame_);
    lastTime_ = nextTime_;
    haveNext_ = false;
  }
  if (due) {
    showFrame(due);
    ff().av_frame_free(&due);
  }
  feedSound(t);

  // The last picture has ended once it has stayed up for one frame duration.
  const bool pictureDone = videoEnded_ && !haveNext_ && elapsed >= lastTime_ + frameDurationMs_;
  // All decoded sound is copied out and the buffer's play count has reached the last movie frame
  // written.
  const bool soundDone = audioEnded_ && pcmRead_ >= pcm_.size() && played_ >= soundWritten_;
  if (pictureDone && (soundDone || !sound_)) stop();
}

// Halts the sound and makes update() a no-op; nothing is freed until destruction.
void CVideo::stop() {
  if (sound_) sound_->stop();
  playing_ = false;
}

}  // namespace velkora

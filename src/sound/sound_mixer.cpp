/*
 * Owns the shared mutex and the list of attached buffers, and sums the buffers into 16-bit stereo.
 * createBuffer validates a format, builds a buffer that shares the mutex and registers its raw
 * pointer; the buffer detaches itself when destroyed. mix runs under the mutex, renders every
 * buffer into a float accumulator, then clips.
 */
#include "sound/sound_mixer.h"

#include <algorithm>
#include <cmath>

#include "sound/sound_player.h"

namespace velkora {

namespace {

constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 200000;
constexpr uint32_t kMinBytes = 4;
constexpr uint32_t kMaxBytes = 256u << 20;

int16_t clip(float v) {
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  // lrint rounds to nearest after the range checks, so the conversion stays within int16_t.
  return static_cast<int16_t>(std::lrint(v));
}

}  // namespace

std::shared_ptr<CSoundMixer> CSoundMixer::create(uint32_t outputRate) {
  return std::shared_ptr<CSoundMixer>(new CSoundMixer(outputRate));
}

CSoundMixer::CSoundMixer(uint32_t outputRate)
    : outputRate_(outputRate ? outputRate : kDefaultRate), mutex_(std::make_shared<std::mutex>()) {}

CSoundMixer::~CSoundMixer() {
  // Buffers still held by players just stop being mixed.
  keepAlive_.reset();
}

std::shared_ptr<CSoundBuffer> CSoundMixer::createBuffer(const SoundBufferFormat& format, uint32_t bytes) {
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return nullptr;
  if (format.channels != 1 && format.channels != 2) return nullptr;
  if (format.sampleRate < kMinRate || format.sampleRate > kMaxRate) return nullptr;
  if (bytes < kMinBytes || bytes > kMaxBytes || bytes < format.blockAlign()) return nullptr;
  std::shared_ptr<CSoundBuffer> buffer(
      new CSoundBuffer(weak_from_this(), mutex_, format, bytes - bytes % format.blockAlign()));
  // The buffer is built outside the lock; only the registration is guarded.
  std::lock_guard<std::mutex> guard(*mutex_);
  buffers_.push_back(buffer.get());
  return buffer;
}

void CSoundMixer::detach(CSoundBuffer* buffer) {
  std::lock_guard<std::mutex> guard(*mutex_);
  buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

size_t CSoundMixer::bufferCount() const {
  std::lock_guard<std::mutex> guard(*mutex_);
  return buffers_.size();
}

void CSoundMixer::mix(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> guard(*mutex_);
  // Reset to zero on each call; every buffer adds into it, two floats per output frame.
  accum_.assign(frames * 2, 0.0f);
  for (CSoundBuffer* buffer : buffers_) buffer->render(accum_.data(), frames, outputRate_);
  for (size_t i = 0; i < frames * 2; ++i) out[i] = clip(accum_[i]);
}

}  // namespace velkora

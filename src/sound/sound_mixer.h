// CSoundMixer: sums every playing CSoundBuffer into one 16-bit stereo output
// stream at a fixed rate (44.1 kHz in the engine). An audio device
// (platform/audio_device.h) pulls the output through mix(): the SDL device
// from its own thread, the null device from the engine thread as the engine
// clock advances.
//
// Make it with create(); players get buffers from createBuffer(). Each
// buffer is converted to the output rate with linear interpolation, scaled
// by its volume and pan gains, and the sum is clipped to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/sound_buffer.h"

namespace velkora {

class ISoundPlayer;

class CSoundMixer : public std::enable_shared_from_this<CSoundMixer> {
 public:
  static constexpr uint32_t kDefaultRate = 44100;

  static std::shared_ptr<CSoundMixer> create(uint32_t outputRate = kDefaultRate);
  ~CSoundMixer();
  CSoundMixer(const CSoundMixer&) = delete;
  CSoundMixer& operator=(const CSoundMixer&) = delete;

  uint32_t outputRate() const { return outputRate_; }

  // A new silent, stopped buffer of bytes bytes (rounded down to whole
  // frames). Null when the format cannot be mixed: 8- or 16-bit PCM, one or
  // two channels, 100..200000 Hz, 4 bytes .. 256 MiB.
  std::shared_ptr<CSoundBuffer> createBuffer(const SoundBufferFormat& format, uint32_t bytes);

  // Renders frames of interleaved stereo output into out (2 * frames
  // samples), advancing every playing buffer. Safe to call from the device's
  // thread while the engine thread works on buffers.
  void mix(int16_t* out, size_t frames);

  // Buffers currently attached (playing or not).
  size_t bufferCount() const;

  // The process's keep-alive player (a silent looping sound that keeps the
  // output running), made by the first player that opens on this mixer.
  const std::shared_ptr<ISoundPlayer>& keepAlive() const { return keepAlive_; }
  void setKeepAlive(std::shared_ptr<ISoundPlayer> player) { keepAlive_ = std::move(player); }

 private:
  friend class CSoundBuffer;
  explicit CSoundMixer(uint32_t outputRate);
  void detach(CSoundBuffer* buffer);

  const uint32_t outputRate_;
  std::shared_ptr<std::mutex> mutex_;
  std::vector<CSoundBuffer*> buffers_;  // attached buffers; each detaches itself when destroyed
  std::vector<float> accum_;
  std::shared_ptr<ISoundPlayer> keepAlive_;
};

}  // namespace velkora

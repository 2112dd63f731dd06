// CSoundBuffer: one player's PCM buffer inside the mixer (the "secondary
// buffer" of a sound). The mixer plays it from a play cursor, converting its
// sample rate to the output rate and applying its volume and pan; the owner
// writes PCM into it through lock/unlock.
//
// Buffers are made by CSoundMixer::createBuffer and shared between their
// player (owner) and the mixer (which mixes them while they are attached).
// Every operation is safe against the mixer running on the audio device's
// thread: state changes take the mixer's lock, and lock() hands out a private
// copy of the region that unlock() writes back, so decoding into a region
// never holds up the device.
//
// Units: offsets and sizes in bytes of this buffer's own format; volume and
// pan in hundredths of a decibel (volume -10000..0, 0 = full level; pan
// -10000..10000, positive attenuates the left channel, negative the right).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velkora {

class CSoundMixer;

struct SoundBufferFormat {
  uint32_t sampleRate = 0;  // Hz
  uint16_t bitsPerSample = 0;
  uint16_t channels = 0;
  uint32_t blockAlign() const { return static_cast<uint32_t>(channels) * (bitsPerSample / 8); }
};

class CSoundBuffer {
 public:
  ~CSoundBuffer();
  CSoundBuffer(const CSoundBuffer&) = delete;
  CSoundBuffer& operator=(const CSoundBuffer&) = delete;

  const SoundBufferFormat& format() const { return format_; }
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }

  // Makes [offset, offset + bytes) writable through data, holding the
  // region's current contents. Returns true on failure (a region outside the
  // buffer, or a lock already held).
  bool lock(uint32_t offset, uint32_t bytes, uint8_t*& data);
  // Publishes the locked region to the mixer. Returns true on failure (no
  // lock held).
  bool unlock();

  // Starts playing from the play cursor; a buffer that does not loop stops by
  // itself at its end (and its cursor returns to 0).
  void play(bool looping);
  void stop();
  bool isPlaying() const;
  // The play cursor in bytes (always a multiple of the block size).
  uint32_t currentPosition() const;
  void setCurrentPosition(uint32_t bytes);

  void setVolume(int hundredthsOfDb);
  void setPan(int hundredthsOfDb);
  int volume() const;
  int pan() const;

 private:
  friend class CSoundMixer;
  CSoundBuffer(std::weak_ptr<CSoundMixer> mixer, std::shared_ptr<std::mutex> lock,
               const SoundBufferFormat& format, uint32_t bytes);

  // Adds frames of output at outputRate to accum (interleaved stereo),
  // advancing the cursor. Called by the mixer with the lock held.
  void render(float* accum, size_t frames, uint32_t outputRate);
  template <class Fetch, int Channels, bool Resample>
  void renderWith(float* accum, size_t frames, uint64_t step);
  void updateGains();

  std::weak_ptr<CSoundMixer> mixer_;
  std::shared_ptr<std::mutex> mutex_;  // the mixer's lock, shared so it outlives the mixer
  SoundBufferFormat format_;
  uint32_t frames_ = 0;                // whole frames in the buffer
  std::vector<uint8_t> data_;
  std::vector<uint8_t> staging_;       // the locked region while a lock is held
  uint32_t lockOffset_ = 0;
  bool locked_ = false;

  bool playing_ = false;
  bool looping_ = false;
  uint64_t position_ = 0;  // play cursor in frames, 32.32 fixed point
  int volume_ = 0;
  int pan_ = 0;
  float gainLeft_ = 1.0f;
  float gainRight_ = 1.0f;
};

// Linear gain of an attenuation in hundredths of a decibel; -10000 and below
// are silence.
float attenuationToGain(int hundredthsOfDb);

}  // namespace velkora

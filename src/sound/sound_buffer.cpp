/*
 * Holds one sound's PCM bytes and adds them into the mixer's float accumulator. The owner edits
 * the bytes through lock and unlock, which copy a region out to a staging vector and then back.
 * Playback state, the cursor and the gains change under the mutex shared with the mixer. The mixer
 * calls render with that mutex held. render picks one of eight renderWith instantiations by sample
 * width, channel count and whether the rates differ, and renderWith walks a 32.32 fixed-point
 * frame cursor.
 */
#include "sound/sound_buffer.h"

#include <cmath>
#include <cstring>

#include "sound/sound_mixer.h"

namespace velkora {

namespace {

// Reads a native-endian signed 16-bit sample; memcpy avoids an unaligned or type-punned load from
// the byte vector.
struct Fetch16 {
  static constexpr uint32_t kBytes = 2;
  static float get(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v);
  }
};

// 8-bit PCM is unsigned with its zero at 128.
struct Fetch8 {
  static constexpr uint32_t kBytes = 1;
  // Scaling by 256 puts 8-bit samples on the same ±32768 scale as 16-bit ones, which is the range
  // the mixer clips to.
  static float get(const uint8_t* p) { return (static_cast<float>(*p) - 128.0f) * 256.0f; }
};

// A step equal to this means the source and output rates match, so render takes the path without
// interpolation.
constexpr uint64_t kOne = uint64_t{1} << 32;  // one frame in the 32.32 cursor

}  // namespace

float attenuationToGain(int hundredthsOfDb) {
  if (hundredthsOfDb <= -10000) return 0.0f;
  if (hundredthsOfDb >= 0) return 1.0f;
  // Hundredths of a decibel over 2000 is decibels over 20, so -600 gives 10^-0.3, about 0.50.
  return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

CSoundBuffer::CSoundBuffer(std::weak_ptr<CSoundMixer> mixer, std::shared_ptr<std::mutex> lock,
                           const SoundBufferFormat& format, uint32_t bytes)
    : mixer_(std::move(mixer)), mutex_(std::move(lock)), format_(format) {
  // createBuffer passes a size trimmed to whole frames, so this division leaves no remainder.
  frames_ = bytes / format_.blockAlign();
  // Starts as silence for the format: 128 for unsigned 8-bit samples, 0 for 16-bit ones.
  data_.assign(bytes, format_.bitsPerSample == 8 ? 128 : 0);
}

CSoundBuffer::~CSoundBuffer() {
  if (auto mixer = mixer_.lock()) mixer->detach(this);
}

bool CSoundBuffer::lock(uint32_t offset, uint32_t bytes, uint8_t*& data) {
  std::lock_guard<std::mutex> guard(*mutex_);
  // offset is checked first, then bytes is compared against size minus offset, so offset + bytes
  // is never computed where it could overflow.
  if (locked_ || offset > data_.size() || bytes > data_.size() - offset) return true;
  // The caller writes into this copy, so render never mixes a half-written region; unlock copies
  // all of it back at lockOffset_.
  staging_.assign(data_.begin() + offset, data_.begin() + offset + bytes);
  lockOffset_ = offset;
  locked_ = true;
  data = staging_.data();
  return false;
}

bool CSoundBuffer::unlock() {
  std::lock_guard<std::mutex> guard(*mutex_);
  if (!locked_) return true;
  std::memcpy(data_.data() + lockOffset_, staging_.data(), staging_.size());
  locked_ = false;
  return false;
}

void CSoundBuffer::play(bool looping) {
  std::lock_guard<std::mutex> guard(*mutex_);
  // A zero-frame buffer never enters the playing state; the cursor is left where it is, so play
  // resumes from it.
  playing_ = frames_ > 0;
  looping_ = looping;
}

void CSoundBuffer::stop() {
  std::lock_guard<std::mutex> guard(*mutex_);
  playing_ = false;
}

bool CSoundBuffer::isPlaying() const {
  std::lock_guard<std::mutex> guard(*mutex_);
  return playing_;
}

uint32_t CSoundBuffer::currentPosition() const {
  std::lock_guard<std::mutex> guard(*mutex_);
  // Drops the fractional part of the cursor and returns whole frames in bytes.
  return static_cast<uint32_t>(position_ >> 32) * format_.blockAlign();
}

void CSoundBuffer::setCurrentPosition(uint32_t bytes) {
  std::lock_guard<std::mutex> guard(*mutex_);
  const uint32_t frame = bytes / format_.blockAlign();
  // The byte offset is rounded down to a frame; an offset at or past the end puts the cursor at 0.
  position_ = frame < frames_ ? static_cast<uint64_t>(frame) << 32 : 0;
}

void CSoundBuffer::setVolume(int hundredthsOfDb) {
  std::lock_guard<std::mutex> guard(*mutex_);
  volume_ = hundredthsOfDb;
  updateGains();
}

void CSoundBuffer::setPan(int hundredthsOfDb) {
  std::lock_guard<std::mutex> guard(*mutex_);
  pan_ = hundredthsOfDb;
  updateGains();
}

int CSoundBuffer::volume() const {
  std::lock_guard<std::mutex> guard(*mutex_);
  return volume_;
}

int CSoundBuffer::pan() const {
  std::lock_guard<std::mutex> guard(*mutex_);
  return pan_;
}

// Runs with the mutex held by its callers. A positive pan attenuates only the left side: pan 1000
// leaves the left at 10^-0.5, about 0.32 of the level, and the right at full level.
void CSoundBuffer::updateGains() {
  const float level = attenuationToGain(volume_);
  gainLeft_ = level * (pan_ > 0 ? attenuationToGain(-pan_) : 1.0f);
  gainRight_ = level * (pan_ < 0 ? attenuationToGain(pan_) : 1.0f);
}

void CSoundBuffer::render(float* accum, size_t frames, uint32_t outputRate) {
  if (!playing_ || frames_ == 0 || outputRate == 0) return;
  // Source frames advanced per output frame in 32.32: 22050 Hz into 44100 Hz gives 2^31, half a
  // frame, so each source frame yields two output frames.
  const uint64_t step = (static_cast<uint64_t>(format_.sampleRate) << 32) / outputRate;
  const bool resample = step != kOne;
  const bool stereo = format_.channels == 2;
  if (format_.bitsPerSample == 16) {
    if (stereo) {
      resample ? renderWith<Fetch16, 2, true>(accum, frames, step) : renderWith<Fetch16, 2, false>(accum, frames, step);
    } else {
      resample ? renderWith<Fetch16, 1, true>(accum, frames, step) : renderWith<Fetch16, 1, false>(accum, frames, step);
    }
  } else {
    // Any width other than 16 is read as 8-bit; createBuffer accepts only these two widths.
    if (stereo) {
      resample ? renderWith<Fetch8, 2, true>(accum, frames, step) : renderWith<Fetch8, 2, false>(accum, frames, step);
    } else {
      resample ? renderWith<Fetch8, 1, true>(accum, frames, step) : renderWith<Fetch8, 1, false>(accum, frames, step);
    }
  }
}

// Linear interpolation between neighbouring frames when the rates differ;
// at equal rates the samples pass unchanged (apart from the gains).
template <class Fetch, int Channels, bool Resample>
void CSoundBuffer::renderWith(float* accum, size_t frames, uint64_t step) {
  const uint8_t* base = data_.data();
  const uint32_t stride = Channels * Fetch::kBytes;
  const uint64_t end = static_cast<uint64_t>(frames_) << 32;
  const float gainLeft = gainLeft_;
  const float gainRight = gainRight_;
  // Works on local copies and stores the cursor back once at the end.
  uint64_t position = position_;
  for (size_t k = 0; k < frames; ++k) {
    if (position >= end) {
      if (!looping_) {
        playing_ = false;
        position_ = 0;
        return;
      }
      // Wrapping with % keeps the fractional part of a looping cursor.
      position %= end;
    }
    const uint32_t i = static_cast<uint32_t>(position >> 32);
    const uint8_t* p = base + static_cast<size_t>(i) * stride;
    float left = Fetch::get(p);
    // A mono sample feeds both output channels.
    float right = Channels == 2 ? Fetch::get(p + Fetch::kBytes) : left;
    if (Resample) {
      const uint32_t fraction = static_cast<uint32_t>(position);
      if (fraction != 0) {
        uint32_t j = i + 1;
        // Past the last frame the neighbour is frame 0 when looping, otherwise the frame itself,
        // so the tail holds its value instead of reading beyond the data.
        if (j >= frames_) j = looping_ ? 0 : i;
        const uint8_t* q = base + static_cast<size_t>(j) * stride;
        // The low 32 bits as a fraction of one frame: 2^31 gives t = 0.5, the midpoint between the
        // two frames.
        const float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
        const float nextLeft = Fetch::get(q);
        const float nextRight = Channels == 2 ? Fetch::get(q + Fetch::kBytes) : nextLeft;
        left += (nextLeft - left) * t;
        right += (nextRight - right) * t;
      }
    }
    // accum is interleaved stereo with two floats per output frame.
    accum[2 * k] += left * gainLeft;
    accum[2 * k + 1] += right * gainRight;
    position += step;
  }
  // Normalises the cursor after the last step, so the stored position is inside the buffer or the
  // buffer has stopped at 0.
  if (position >= end) {
    if (looping_) {
      position %= end;
    } else {
      playing_ = false;
      position = 0;
    }
  }
  position_ = position;
}

}  // namespace velkora

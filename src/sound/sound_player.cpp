/*
 * Implements the streaming and whole-buffer players over mixer buffers, the volume and pan curves,
 * and the player factory. open() sizes a CSoundBuffer from the source's format, play() fills it
 * from the rewound source and starts it, and update() and msUntilUpdate() share the cursor tests
 * that decide when the half named by nextHalf_ is refilled. state_, nextHalf_ and endCountdown_
 * carry a sound that plays once from its tail to its stop. A lock or unlock failure closes the
 * player, so each caller of lockRegion or unlockRegion returns as soon as one reports failure.
 */
#include "sound/sound_player.h"

#include <cmath>
#include <cstring>

#include "sound/sound_mixer.h"

namespace velkora {

int volumeToAttenuation(int volume) {
  if (volume >= 1000) return 0;
  if (volume <= 0) return -10000;
  // Example: volume 500 gives 2000 * log10(0.5) = -602.06, plus 0.5 and floored, -602; volume 100
  // gives -2000.
  return static_cast<int>(std::floor(2000.0 * std::log10(volume / 1000.0) + 0.5));
}

int panToAttenuation(int pan) {
  if (pan >= 1000) return 10000;
  if (pan <= -1000) return -10000;
  if (pan == 0) return 0;
  // Negative pans give negative values and positive pans positive ones, mirrored: pan -500 gives
  // -602 and pan 500 gives floor(602.06 + 0.5) = 602.
  if (pan < 0) return static_cast<int>(std::floor(2000.0 * std::log10((pan + 1000) / 1000.0) + 0.5));
  return static_cast<int>(std::floor(-2000.0 * std::log10((1000 - pan) / 1000.0) + 0.5));
}

// Zeros fill every positive request, so the keep-alive's source never runs out; zero or negative
// requests read nothing.
int CSoundPlayer::CSilence::read(void* buffer, int bytes) {
  if (bytes <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(bytes));
  return bytes;
}

CSoundPlayer::CSoundPlayer(std::weak_ptr<CSoundMixer> mixer, SoundClock clock)
    : mixer_(std::move(mixer)), clock_(std::move(clock)) {}

CSoundPlayer::~CSoundPlayer() { close(); }

bool CSoundPlayer::open(std::shared_ptr<ISound> source, bool wholeBuffer) {
  return open(std::move(source), wholeBuffer, 1000);
}

bool CSoundPlayer::open(std::shared_ptr<ISound> source, bool wholeBuffer, uint32_t halfMs) {
  std::shared_ptr<CSoundMixer> mixer = mixer_.lock();
  // The first player opened on a live mixer makes the keep-alive, a looped whole-buffer player
  // over CSilence (176400 bytes), and plays it only when its open succeeds.
  if (mixer && !mixer->keepAlive()) {
    // Registered before it opens, so that its own open does not recurse.
    auto keepAlive = std::make_shared<CSoundPlayer>(mixer_, clock_);
    mixer->setKeepAlive(keepAlive);
    if (!keepAlive->open(std::make_shared<CSilence>(), true)) keepAlive->play(true);
  }
  // Reopening closes first, so every failure below leaves the player closed; a dead mixer or a
  // null source fails here.
  close();
  if (!mixer || !source) return true;

  format_.sampleRate = source->sampleRate();
  format_.bitsPerSample = source->bitsPerSample();
  format_.channels = source->channels();
  const uint32_t blockAlign = format_.blockAlign();
  if (blockAlign == 0) {
    close();
    return true;
  }
  // Halves hold whole frames, so the two halves meet on a frame boundary.
  const uint64_t bytesPerSecond = static_cast<uint64_t>(format_.sampleRate) * blockAlign;
  // Example: 44100 Hz 16-bit stereo (blockAlign 4) with halfMs 333 gives 176400 * 333 / 1000 =
  // 58741, trimmed to 58740.
  uint64_t half = bytesPerSecond * halfMs / 1000;
  half -= half % blockAlign;
  // A whole buffer holds the intro and its continuation back to back; a streaming one holds
  // exactly two halves. half must be nonzero even for whole buffers.
  const uint64_t size =
      wholeBuffer ? static_cast<uint64_t>(source->dataSize()) + source->continuationSize() : 2 * half;
  if (half == 0 || size > UINT32_MAX) {
    close();
    return true;
  }
  // Null for formats or sizes the mixer cannot mix.
  buffer_ = mixer->createBuffer(format_, static_cast<uint32_t>(size));
  if (!buffer_) {
    close();
    return true;
  }
  halfSize_ = static_cast<uint32_t>(half);
  source_ = std::move(source);
  wholeBuffer_ = wholeBuffer;
  return false;
}

void CSoundPlayer::close() {
  buffer_.reset();
  source_.reset();
  format_ = SoundBufferFormat();
  halfSize_ = 0;
  state_ = 0;
  startTime_ = 0;
  volume_ = 1000;
  pan_ = 0;
  wholeBuffer_ = false;
  endCountdown_ = 0;
  nextHalf_ = 0;
}

bool CSoundPlayer::lockRegion(uint32_t offset, uint32_t bytes, uint8_t*& data) {
  if (buffer_->lock(offset, bytes, data)) {
    close();
    return true;
  }
  return false;
}

bool CSoundPlayer::unlockRegion() {
  if (buffer_->unlock()) {
    close();
    return true;
  }
  return false;
}

void CSoundPlayer::fillSilence(uint8_t* data, uint32_t bytes) const {
  // 8-bit PCM is unsigned, so its silence is the midpoint 128; 16-bit silence is 0.
  std::memset(data, format_.bitsPerSample == 8 ? 128 : 0, bytes);
}

bool CSoundPlayer::play(bool loop) {
  if (!buffer_) return true;
  // Already playing counts as success and does not restart.
  if (state_ != 0) return false;
  // Streaming fills only the first half here; update() fills the second once it finds the cursor
  // outside it, since nextHalf_ becomes 1.
  const uint32_t bytes = wholeBuffer_ ? buffer_->size() : halfSize_;
  uint8_t* data = nullptr;
  if (lockRegion(0, bytes, data)) return true;
  // A countdown left over from a stop() during the last halves must not cut
  // this run short.
  endCountdown_ = 0;
  source_->rewind();
  const int first = source_->read(data, static_cast<int>(bytes));
  uint32_t filled = first > 0 ? static_cast<uint32_t>(first) : 0;
  while (filled < bytes) {
    if (!loop) {
      fillSilence(data + filled, bytes - filled);
      // Countdown 2: the next refill writes a half of silence, and the one after stops the sound
      // as the cursor leaves this half.
      endCountdown_ = 2;
      break;
    }
    source_->rewind();
    const int more = source_->read(data + filled, static_cast<int>(bytes - filled));
    // A source that yields nothing even after a rewind would loop here forever, so play fails
    // instead.
    if (more < 1) {
      close();
      return true;
    }
    filled += static_cast<uint32_t>(more);
  }
  if (unlockRegion()) return true;
  // A streaming buffer always loops in the mixer, cycling its two halves; a whole buffer loops
  // only when the sound does.
  buffer_->play(!wholeBuffer_ || loop);
  state_ = loop ? 2 : 1;
  startTime_ = now();
  nextHalf_ = 1;
  return false;
}

uint32_t CSoundPlayer::msUntilUpdate() const {
  if (state_ == 0 || !buffer_) return kNoUpdateDue;
  const uint64_t bytesPerSecond = static_cast<uint64_t>(format_.sampleRate) * format_.blockAlign();
  if (bytesPerSecond == 0) return 0;
  // Rounded up, and one more: the cursor must have left the half.
  auto playTime = [&](uint32_t bytes) {
    // Example: at 176400 bytes per second, 176400 bytes give 1000 + 1 = 1001 ms and a single byte
    // 1 + 1 = 2 ms.
    return static_cast<uint32_t>((static_cast<uint64_t>(bytes) * 1000 + bytesPerSecond - 1) / bytesPerSecond) + 1;
  };
  const uint32_t cursor = buffer_->currentPosition();
  if (wholeBuffer_) {
    // A looped whole buffer never needs the engine; one that plays once is
    // over when the mixer reaches its end.
    if (state_ == 2) return kNoUpdateDue;
    return playTime(buffer_->size() > cursor ? buffer_->size() - cursor : 0);
  }
  // update() refills the half named by nextHalf_ once the cursor has left
  // it (the same tests as there).
  if (nextHalf_ == 1) return cursor >= halfSize_ ? playTime(2 * halfSize_ - cursor) : 0;
  return cursor <= halfSize_ ? playTime(halfSize_ - cursor) : 0;
}

void CSoundPlayer::update() {
  if (state_ == 0 || !buffer_) return;
  bool finished = false;
  if (wholeBuffer_) {
    // A looped whole buffer is left entirely to the mixer.
    if (state_ == 2) return;
    if (!buffer_->isPlaying()) {
      stop();
      finished = true;
    }
  } else {
    const uint32_t cursor = buffer_->currentPosition();
    // nextHalf_ 1 waits while the cursor is in the second half; nextHalf_ 0 waits while it is in
    // the first half or exactly on the boundary.
    if (nextHalf_ == 1 && cursor >= halfSize_) return;
    if (nextHalf_ == 0 && cursor <= halfSize_) return;
    uint8_t* data = nullptr;
    if (lockRegion(nextHalf_ == 1 ? halfSize_ : 0, halfSize_, data)) return;
    const int got = source_->read(data, static_cast<int>(halfSize_));
    if (got < 0) {
      // The source has lost its stream: the sound is over, without its
      // finish handler.
      stop();
    } else if (static_cast<uint32_t>(got) < halfSize_) {
      uint32_t filled = static_cast<uint32_t>(got);
      // Trace: the tail lands in half A with countdown 2; the refill of B writes silence (1); the
      // refill of A, due when the cursor leaves it, stops the sound (0).
      if (state_ == 1) {
        fillSilence(data + filled, halfSize_ - filled);
        if (endCountdown_ == 0) {
          endCountdown_ = 2;
        } else if (--endCountdown_ == 0) {
          stop();
          finished = true;
        }
      } else {
        // A looped stream wraps to its start as often as needed to fill the half.
        while (filled < halfSize_) {
          source_->rewind();
          const int more = source_->read(data + filled, static_cast<int>(halfSize_ - filled));
          if (more <= 0) break;
          filled += static_cast<uint32_t>(more);
        }
        // A source that yields nothing after a rewind leaves silence, not
        // the half's previous contents.
        fillSilence(data + filled, halfSize_ - filled);
      }
    }
    if (unlockRegion()) return;
    nextHalf_ ^= 1;
  }
  // Last, because the handler may start or drop sounds, this one included.
  if (finished && finishHandler_) {
    // A copy, so the function being run survives if the handler clears or replaces finishHandler_.
    const std::function<void()> handler = finishHandler_;
    handler();
  }
}

void CSoundPlayer::stop() {
  if (!buffer_ || state_ == 0) return;
  state_ = 0;
  startTime_ = 0;
  buffer_->stop();
  // Position 0 matches play(), which refills from offset 0 and sets nextHalf_ to 1.
  buffer_->setCurrentPosition(0);
}

void CSoundPlayer::setVolume(int volume) {
  // Kept for getVolume(); close() resets it to 1000.
  volume_ = volume;
  if (buffer_) buffer_->setVolume(volumeToAttenuation(volume));
}

void CSoundPlayer::setPan(int pan) {
  pan_ = pan;
  if (buffer_) buffer_->setPan(panToAttenuation(pan));
}

CSoundPlayerFactory::CSoundPlayerFactory(std::shared_ptr<CSoundMixer> mixer, SoundClock clock)
    : mixer_(std::move(mixer)), clock_(std::move(clock)) {}

std::shared_ptr<ISoundPlayer> CSoundPlayerFactory::create() {
  // Players hold the mixer only weakly, so they do not keep it alive; once it is gone their open()
  // fails.
  return std::make_shared<CSoundPlayer>(mixer_, clock_);
}

}  // namespace velkora

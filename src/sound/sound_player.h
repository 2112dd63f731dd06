// Sound players: ISoundPlayer streams one ISound into a mixer buffer and
// applies volume and pan; ISoundPlayerFactory makes players for one output.
//
// Streaming (the mode the sound managers use): the buffer holds two halves of
// halfMs each (1000 ms by default). play() fills the first half; update(),
// called once per engine frame, refills whichever half the play cursor has
// left. A sound that plays once ends at half-buffer granularity: after the
// half holding its tail, one half of silence is written, and when the cursor
// leaves the tail's half the player stops and calls its finish handler.
//
// Volume 0..1000 and pan -1000..1000 become attenuations in hundredths of a
// decibel (volumeToAttenuation, panToAttenuation), which the mixer turns into
// linear gains. Times are milliseconds of the engine clock the factory was
// given. Open and play return true on FAILURE; any failure of the mixer
// buffer closes the player, which then reads as stopped.
//
// Everything here runs on the engine thread; finish handlers are called from
// update().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sound/sound.h"
#include "sound/sound_buffer.h"

namespace velkora {

class CSoundMixer;

// The engine's millisecond clock (the frame clock in headless runs).
using SoundClock = std::function<uint32_t()>;

class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;
  // Opens on source with 1000 ms halves. wholeBuffer: the buffer holds the
  // whole PCM (intro and continuation) instead of streaming.
  virtual bool open(std::shared_ptr<ISound> source, bool wholeBuffer) = 0;
  virtual void close() = 0;
  virtual void update() = 0;
  virtual bool play(bool loop) = 0;
  virtual void stop() = 0;
  // 0 stopped, 1 playing once, 2 playing looped.
  virtual int getState() const = 0;
  // Clock time of the last play(), 0 while stopped.
  virtual uint32_t playStartTime() const = 0;
  virtual int getVolume() const = 0;  // 0..1000
  virtual int getPan() const = 0;     // -1000..1000
  virtual std::function<void()> finishHandler() const = 0;
  virtual void setVolume(int volume) = 0;
  virtual void setPan(int pan) = 0;
  // Called once when a sound that plays once reaches its end (not on stop()).
  virtual void setFinishHandler(std::function<void()> handler) = 0;
  virtual void clearFinishHandler() = 0;
  virtual bool open(std::shared_ptr<ISound> source, bool wholeBuffer, uint32_t halfMs) = 0;
  // Milliseconds of play until update() has work again (a half to refill,
  // a natural end to report); kNoUpdateDue when none will come by itself.
  // A frame loop that sleeps may sleep that long without the sound running
  // dry. 0 (the default): at once.
  static constexpr uint32_t kNoUpdateDue = 0xFFFFFFFFu;
  virtual uint32_t msUntilUpdate() const { return 0; }
};

class ISoundPlayerFactory {
 public:
  virtual ~ISoundPlayerFactory() = default;
  // A new, closed player. Never null.
  virtual std::shared_ptr<ISoundPlayer> create() = 0;
};

class CSoundPlayer : public ISoundPlayer {
 public:
  // Always open: one second of 44.1 kHz 16-bit stereo zeros, read endlessly.
  class CSilence : public ISound {
   public:
    bool open(std::shared_ptr<CFile>) override { return false; }
    void preload() override {}
    int read(void* buffer, int bytes) override;
    void rewind() override {}
    uint32_t sampleRate() const override { return 44100; }
    uint16_t bitsPerSample() const override { return 16; }
    uint16_t channels() const override { return 2; }
    uint32_t dataSize() const override { return 176400; }
    uint32_t continuationSize() const override { return 0; }
  };

  CSoundPlayer(std::weak_ptr<CSoundMixer> mixer, SoundClock clock);
  ~CSoundPlayer() override;
  CSoundPlayer(const CSoundPlayer&) = delete;
  CSoundPlayer& operator=(const CSoundPlayer&) = delete;

  bool open(std::shared_ptr<ISound> source, bool wholeBuffer) override;
  bool open(std::shared_ptr<ISound> source, bool wholeBuffer, uint32_t halfMs) override;
  void close() override;
  void update() override;
  bool play(bool loop) override;
  void stop() override;
  int getState() const override { return state_; }
  uint32_t playStartTime() const override { return startTime_; }
  int getVolume() const override { return volume_; }
  int getPan() const override { return pan_; }
  std::function<void()> finishHandler() const override { return finishHandler_; }
  void setVolume(int volume) override;
  void setPan(int pan) override;
  void setFinishHandler(std::function<void()> handler) override { finishHandler_ = std::move(handler); }
  void clearFinishHandler() override { finishHandler_ = nullptr; }
  uint32_t msUntilUpdate() const override;

  // Bytes per half of the streaming buffer (0 while closed).
  uint32_t halfSize() const { return halfSize_; }

 private:
  // Locks a region of the buffer; closes the player on failure.
  bool lockRegion(uint32_t offset, uint32_t bytes, uint8_t*& data);
  // Publishes the locked region; closes the player on failure.
  bool unlockRegion();
  void fillSilence(uint8_t* data, uint32_t bytes) const;
  uint32_t now() const { return clock_ ? clock_() : 0; }

  std::weak_ptr<CSoundMixer> mixer_;
  SoundClock clock_;
  std::shared_ptr<CSoundBuffer> buffer_;
  SoundBufferFormat format_;
  uint32_t halfSize_ = 0;
  int state_ = 0;
  uint32_t startTime_ = 0;
  int volume_ = 1000;
  int pan_ = 0;
  std::function<void()> finishHandler_;
  std::shared_ptr<ISound> source_;
  bool wholeBuffer_ = false;
  int endCountdown_ = 0;  // halves left to play after the source ran out (0..2)
  int nextHalf_ = 0;      // 0: the first half is filled next, 1: the second
};

class CSoundPlayerFactory : public ISoundPlayerFactory {
 public:
  CSoundPlayerFactory(std::shared_ptr<CSoundMixer> mixer, SoundClock clock);
  std::shared_ptr<ISoundPlayer> create() override;

 private:
  std::shared_ptr<CSoundMixer> mixer_;
  SoundClock clock_;
};

// Attenuation in hundredths of a decibel for a player volume: 0 at 1000 and
// above, -10000 at 0 and below, else floor(2000 log10(v / 1000) + 0.5).
int volumeToAttenuation(int volume);
// Pan attenuation in hundredths of a decibel (positive attenuates the left
// channel): +-10000 at the ends, 0 in the middle, log curves between.
int panToAttenuation(int pan);

}  // namespace velkora

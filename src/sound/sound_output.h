// CSoundOutput: the engine's sound output. Owns the mixer that every player
// plays into and the audio device that the mixer feeds: the SDL device
// normally, the null device in headless runs (or when SDL has no audio
// device), which advances with the engine clock. A window's SDL device opens
// after the first frame. Optionally captures the
// mixed output to a WAV file (the headless runner's --audio-out).
//
// Use (engine thread):
//   CSoundOutput output(headless);
//   auto players = std::make_shared<CSoundPlayerFactory>(output.mixer(), clock);
//   output.startCapture("run.wav");          // optional
//   per frame: output.advance(nowMs);        // before the managers' updateAll
// Destroy the managers' players before or after the output in any order: a
// player whose mixer is gone simply fails to open.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sound/sound_mixer.h"
#include "sound/wave_writer.h"

namespace velkora {

namespace platform {
class IAudioDevice;
}

class CSoundOutput {
 public:
  explicit CSoundOutput(bool headless, uint32_t rate = CSoundMixer::kDefaultRate);
  ~CSoundOutput();
  CSoundOutput(const CSoundOutput&) = delete;
  CSoundOutput& operator=(const CSoundOutput&) = delete;

  const std::shared_ptr<CSoundMixer>& mixer() const { return mixer_; }
  bool isNullDevice() const;
  // Why the SDL device could not be used ("" when it is in use or was not
  // asked for).
  const std::string& deviceError() const { return deviceError_; }

  // Once per engine frame, with the frame's clock time: the null device mixes
  // every frame of output up to nowMs. No effect on the SDL device. Outside
  // headless runs the SDL device is opened by the second call (after the
  // first frame is drawn); until then nothing plays and isNullDevice() is
  // false.
  void advance(uint32_t nowMs);

  // From now on, also writes the mixed output to path as a 16-bit stereo
  // WAV at the mixer's rate. Returns true on failure.
  bool startCapture(const std::string& path);
  // Completes and closes the capture file. Returns true on a write failure.
  bool stopCapture();

 private:
  void render(int16_t* out, size_t frames);
  // The SDL device (sdl), else or when it fails the null device.
  void openDevice(bool sdl);

  std::shared_ptr<CSoundMixer> mixer_;
  std::mutex captureMutex_;  // the SDL device renders on its own thread
  CWaveWriter capture_;
  std::string deviceError_;
  bool deferred_ = false;
  bool sawFirstFrame_ = false;
  std::unique_ptr<platform::IAudioDevice> device_;  // last member: stopped first
};

}  // namespace velkora

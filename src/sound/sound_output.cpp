#include "sound/sound_output.h"

#include "platform/audio_device.h"

namespace velkora {

CSoundOutput::CSoundOutput(bool headless, uint32_t rate) : mixer_(CSoundMixer::create(rate)), deferred_(!headless) {
  if (headless) openDevice(false);
}

void CSoundOutput::openDevice(bool sdl) {
  deferred_ = false;
  auto render = [this](int16_t* out, size_t frames) { this->render(out, frames); };
  if (sdl) device_ = platform::openSdlAudioDevice(mixer_->outputRate(), render, &deviceError_);
  if (!device_) device_ = platform::openNullAudioDevice(mixer_->outputRate(), render);
}

CSoundOutput::~CSoundOutput() {
  device_.reset();
  stopCapture();
}

bool CSoundOutput::isNullDevice() const { return device_ && device_->isNull(); }

void CSoundOutput::advance(uint32_t nowMs) {
  if (deferred_) {
    // The first frame goes to the screen before the device opens: opening
    // it can take a tenth of a second and more (sound servers, ALSA probing
    // cards), which the player would otherwise wait for in front of no
    // window. Sounds started meanwhile begin when it is open.
    if (!sawFirstFrame_) {
      sawFirstFrame_ = true;
      return;
    }
    openDevice(true);
  }
  device_->advance(nowMs);
}

bool CSoundOutput::startCapture(const std::string& path) {
  std::lock_guard<std::mutex> guard(captureMutex_);
  return capture_.open(path, mixer_->outputRate());
}

bool CSoundOutput::stopCapture() {
  std::lock_guard<std::mutex> guard(captureMutex_);
  return capture_.close();
}

void CSoundOutput::render(int16_t* out, size_t frames) {
  mixer_->mix(out, frames);
  std::lock_guard<std::mutex> guard(captureMutex_);
  if (capture_.isOpen()) capture_.write(out, frames);
}

}  // namespace velkora

#include "sound/sound_output.h"

#include "platform/audio_device.h"

namespace velkora {

CSoundOutput::CSoundOutput(bool headless, uint32_t rate) : mixer_(CSoundMixer::create(rate)) {
  auto render = [this](int16_t* out, size_t frames) { this->render(out, frames); };
  if (!headless) device_ = platform::openSdlAudioDevice(mixer_->outputRate(), render, &deviceError_);
  if (!device_) device_ = platform::openNullAudioDevice(mixer_->outputRate(), render);
}

CSoundOutput::~CSoundOutput() {
  device_.reset();
  stopCapture();
}

bool CSoundOutput::isNullDevice() const { return device_->isNull(); }

void CSoundOutput::advance(uint32_t nowMs) { device_->advance(nowMs); }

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

#include "platform/audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace velkora::platform {

namespace {

class CSdlAudioDevice : public IAudioDevice {
 public:
  CSdlAudioDevice(uint32_t rate, AudioRenderFunction render) : rate_(rate), render_(std::move(render)) {}

  ~CSdlAudioDevice() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool start(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return true;
    }
    initialised_ = true;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(rate_);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // about 23 ms at 44.1 kHz
    want.callback = &CSdlAudioDevice::callback;
    want.userdata = this;
    // No allowed changes: SDL converts to whatever the hardware wants, so
    // the render function always sees the format asked for.
    SDL_AudioSpec have;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      if (error) *error = SDL_GetError();
      return true;
    }
    SDL_PauseAudioDevice(device_, 0);
    return false;
  }

  uint32_t sampleRate() const override { return rate_; }
  bool isNull() const override { return false; }
  void advance(uint32_t) override {}

 private:
  static void SDLCALL callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<CSdlAudioDevice*>(userdata);
    const size_t frames = static_cast<size_t>(len) / (2 * sizeof(int16_t));
    self->render_(reinterpret_cast<int16_t*>(stream), frames);
  }

  uint32_t rate_;
  AudioRenderFunction render_;
  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
};

class CNullAudioDevice : public IAudioDevice {
 public:
  CNullAudioDevice(uint32_t rate, AudioRenderFunction render) : rate_(rate), render_(std::move(render)) {}

  uint32_t sampleRate() const override { return rate_; }
  bool isNull() const override { return true; }

  void advance(uint32_t nowMs) override {
    if (!started_) {
      started_ = true;
      originMs_ = nowMs;
      return;
    }
    // Wrapping difference: the clock is a 32-bit millisecond counter. A
    // clock that went backwards (a difference above half the range) renders
    // nothing; so does a jump beyond kMaxJumpMs, which restarts the count
    // there instead of producing minutes of sound in one frame.
    const uint32_t elapsed = nowMs - originMs_;
    if (elapsed > 0x80000000u) return;
    const uint64_t target = static_cast<uint64_t>(elapsed) * rate_ / 1000;
    if (target < rendered_) return;
    uint64_t frames = target - rendered_;
    if (frames > static_cast<uint64_t>(rate_) * kMaxJumpMs / 1000) {
      originMs_ = nowMs;
      rendered_ = 0;
      return;
    }
    while (frames > 0) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(frames, kChunkFrames));
      scratch_.resize(chunk * 2);
      render_(scratch_.data(), chunk);
      frames -= chunk;
      rendered_ += chunk;
    }
    // Whole minutes move into the origin (60000 ms is a whole number of
    // frames at any rate), keeping the difference far from wrapping.
    while (nowMs - originMs_ >= 60000 && rendered_ >= 60ull * rate_) {
      originMs_ += 60000;
      rendered_ -= 60ull * rate_;
    }
  }

 private:
  static constexpr uint32_t kMaxJumpMs = 10000;
  static constexpr size_t kChunkFrames = 4096;

  uint32_t rate_;
  AudioRenderFunction render_;
  bool started_ = false;
  uint32_t originMs_ = 0;
  uint64_t rendered_ = 0;  // frames rendered since originMs_
  std::vector<int16_t> scratch_;
};

}  // namespace

std::unique_ptr<IAudioDevice> openSdlAudioDevice(uint32_t rate, AudioRenderFunction render, std::string* error) {
  auto device = std::make_unique<CSdlAudioDevice>(rate, std::move(render));
  if (device->start(error)) return nullptr;
  return device;
}

std::unique_ptr<IAudioDevice> openNullAudioDevice(uint32_t rate, AudioRenderFunction render) {
  return std::make_unique<CNullAudioDevice>(rate, std::move(render));
}

}  // namespace velkora::platform

// Audio output devices: where the mixed sound goes. This file is the only
// place that talks to SDL audio.
//
// A device pulls 16-bit interleaved stereo PCM at a fixed rate from a render
// function. The SDL device calls it from SDL's audio thread as the sound card
// needs data; the null device (headless runs, CI, machines without sound)
// calls it from advance() on the caller's thread, rendering exactly the frames
// that the engine's millisecond clock has moved on since the previous call,
// so fixed-clock runs produce the same output every time.
//
// Use: make a device with openSdlAudioDevice (falls back to null on failure)
// or openNullAudioDevice; call advance(now) once per engine frame; destroy it
// before anything its render function uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velkora::platform {

// Fills frames stereo frames (2 * frames samples) of out.
using AudioRenderFunction = std::function<void(int16_t* out, size_t frames)>;

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  virtual uint32_t sampleRate() const = 0;
  // True for the null device (no sound card involved).
  virtual bool isNull() const = 0;
  // The null device renders every frame between the previous call and nowMs
  // (the first call only sets the starting point). The SDL device pulls on
  // its own and ignores this.
  virtual void advance(uint32_t nowMs) = 0;
};

// Opens the default output device through SDL (the SDL_AUDIODRIVER
// environment variable chooses the driver, "disk" writes to a file) at rate
// Hz, stereo, 16-bit, and starts it. Returns null when SDL has no usable
// audio device; error then says why.
std::unique_ptr<IAudioDevice> openSdlAudioDevice(uint32_t rate, AudioRenderFunction render, std::string* error = nullptr);

// A device that plays into nothing, advanced by the engine clock.
std::unique_ptr<IAudioDevice> openNullAudioDevice(uint32_t rate, AudioRenderFunction render);

}  // namespace velkora::platform

// CFps: the frame pacer. Keeps updates at the target rate on average, drops
// drawing (never updates) when the machine falls behind, and stops pacing
// altogether while unlimited (skip modes).
//
// Call tick() at the start of every frame; it sleeps as needed and says
// whether this frame may be drawn. frameTime() is the time the frame started,
// the time handed to the engine's update.
#pragma once

#include <cstdint>
#include <functional>

namespace velkora {

class CFps {
 public:
  // clock and sleep default to the process clock (platform/clock.h); tests
  // pass their own.
  explicit CFps(int targetFps = 60, std::function<uint32_t()> clock = {},
                std::function<void(uint32_t)> sleep = {});

  // Paces one frame. Returns true when drawing should be skipped.
  bool tick();

  uint32_t frameTime() const { return now_; }
  // Forgets the schedule: the next tick paces like the first (after the
  // loop slept through an idle stretch on purpose, which is no lateness).
  void restart() {
    last_ = 0;
    carry_ = 0.0f;
  }
  void setUnlimited(bool unlimited) { unlimited_ = unlimited; }
  bool unlimited() const { return unlimited_; }
  bool skipDrawing() const { return skipDrawing_; }
  void setTarget(int targetFps);
  float interval() const { return interval_; }

 private:
  uint32_t readClock() const;

  int target_;
  float interval_;
  bool unlimited_ = false;
  uint32_t now_ = 0;
  uint32_t last_ = 0;
  float carry_ = 0.0f;
  bool skipDrawing_ = false;
  std::function<uint32_t()> clock_;
  std::function<void(uint32_t)> sleep_;
};

}  // namespace velkora

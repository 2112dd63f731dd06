// A game window's input without a window: the scripted source, the engine's
// input over it, and a fake clock that the test moves frame by frame.
#pragma once

#include <cstdint>
#include <memory>

#include "input/mouse_cursor.h"
#include "input/velkora_input.h"
#include "platform/input_source_scripted.h"

namespace velkora::test {

struct InputRig : IInputEventSink {
  std::shared_ptr<CScriptedInputSource> source = std::make_shared<CScriptedInputSource>();
  CVelkoraInput input{source};
  CMouseCursor cursor{source};
  int64_t frame = 0;  // the frame last applied; schedule for frame + 1 to act on the next step
  int64_t now = 10000;
  int moves = 0;

  // What the window does with the messages the timeline produces.
  void onMouseWheel(int32_t delta) override { input.onMouseWheel(delta); }
  void onMouseMove() override {
    ++moves;
    cursor.onMouseMove(now);
  }

  // One frame: the timeline's events, then the input update at time at.
  void stepTo(int64_t at) {
    ++frame;
    now = at;
    source->applyFrame(frame, *this);
    input.update(now);
  }
  void step(int64_t milliseconds = 16) { stepTo(now + milliseconds); }

  // Presses or releases a key the way a player does, for the next step.
  void setKey(int32_t vk, bool down) { source->scheduleKeyState(frame + 1, vk, down); }
};

}  // namespace velkora::test

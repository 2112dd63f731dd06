// CInputBase: the per-key state machine, the synthetic key queues and the
// pointer position, independent of where key states come from.
//
// Every frame the owner calls update(now) once, before anything reads input;
// key states change only there (and through the wheel message). Between two
// updates any number of queries read the same states, except that a wheel
// notch (136, 137) is consumed by the first query that answers true.
//
// Synthetic presses (touch, Lua, the window) go through holdKey, tapKey and
// releaseKey: each code 0..255 has a queue of pending states of which update
// plays back one per frame, so a tap is seen as down edge, up edge and up on
// three consecutive frames.
//
// The pointer is kept in client pixels and in scene coordinates:
// scene = (client - offset) * scale, with scale and offset fed by the stage.
//
// CInput (input.h) adds the platform polling, the window rules and the
// joystick; CVelkoraInput (velkora_input.h) the per-frame override table.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "input/key_codes.h"

namespace velkora {

template <class T>
struct TInputPoint {
  T x = 0;
  T y = 0;
  bool operator==(const TInputPoint& other) const { return x == other.x && y == other.y; }
  bool operator!=(const TInputPoint& other) const { return !(*this == other); }
};

// One step of the key state machine for a key that is (down) or is not
// pressed now. pressTime is set on the down edge; the state turns from held
// to repeat once pressTime + repeatDelay < now. Times in milliseconds.
void advanceKeyState(int32_t& state, int64_t& pressTime, bool down, int64_t now,
                     int64_t repeatDelay);

class CInputBase {
 public:
  // The first input constructed becomes the process-wide current input
  // until it is destroyed.
  CInputBase();
  virtual ~CInputBase();
  CInputBase(const CInputBase&) = delete;
  CInputBase& operator=(const CInputBase&) = delete;

  // The process-wide current input (the key configuration binds to it), or
  // null when none exists.
  static CInputBase* current();

  // Advances the key states by one frame; now in milliseconds.
  virtual void update(int64_t now);
  // All key states, press times and held marks to 0.
  virtual void reset();

  // The five questions, for any code; codes outside 0..319 answer false.
  virtual bool isPush(int32_t code);      // down edge, or held past the repeat delay
  virtual bool isDown(int32_t code);      // down edge, held or repeating
  virtual bool isDownEdge(int32_t code);  // went down this frame
  virtual bool isUpEdge(int32_t code);    // went up this frame
  // The up edge for a code with pending synthetic states (a tap is decided
  // when it is released), otherwise the down edge.
  virtual bool isDecide(int32_t code);

  // The scene point lies in [left, right] x [top, bottom] (inclusive).
  virtual bool isInRect(float left, float top, float right, float bottom);
  // The client point lies inside the client area.
  virtual bool isInClient();
  virtual TInputPoint<float> getPoint();
  virtual TInputPoint<int32_t> getClientPoint();

  virtual int64_t getRepeatDelay() const { return repeatDelay_; }
  virtual float getScale() const { return scale_; }
  virtual float getOffsetX() const { return offsetX_; }
  virtual float getOffsetY() const { return offsetY_; }
  virtual void setRepeatDelay(int64_t milliseconds) { repeatDelay_ = milliseconds; }
  virtual void setScale(float scale) { scale_ = scale; }
  virtual void setOffset(float x, float y) {
    offsetX_ = x;
    offsetY_ = y;
  }

  // Synthetic input for codes 0..255 (others are ignored). holdKey down
  // queues a down edge then held and marks the code held, so polling leaves
  // it alone; holdKey up queues an up edge then up and clears the mark. Both
  // do nothing when the code already is (or is queued to be) in that
  // position. tapKey queues down edge, up edge, up. releaseKey drops the
  // pending states, queues up and clears the mark.
  virtual void holdKey(int32_t code, bool down);
  virtual void tapKey(int32_t code);
  virtual void releaseKey(int32_t code);

  // Sets the pointer from a client point (touch), deriving the scene point.
  virtual void setPointerPosition(TInputPoint<int32_t> client);

  // The window's wheel message: exactly +120 presses 136, exactly -120
  // presses 137; any other delta is ignored.
  void onMouseWheel(int32_t delta);
  // Forgets wheel notches that no query consumed.
  void clearWheel();

  // The raw state (kKeyState*) and press time of a code 0..255, for
  // diagnostics and tests.
  int32_t getKeyState(int32_t code) const;
  int64_t getPressTime(int32_t code) const;
  // Some code 0..255 was left to its synthetic state in the last update.
  bool isSyntheticActive() const { return syntheticActive_; }

 protected:
  // Scene point from a client point with the current scale and offset.
  TInputPoint<float> toScene(TInputPoint<int32_t> client) const;
  // Where the state of code lives; null for codes without one.
  virtual int32_t* stateSlot(int32_t code);
  // Whether the state of code is one of acceptedStates (a bit per state,
  // see stateBit); a wheel code answering true is consumed.
  bool queryState(int32_t code, uint32_t acceptedStates);
  bool hasQueuedStates(int32_t code) const;
  // Step 1 of the update: the front of every non-empty queue becomes the
  // code's state.
  void playQueues();
  // Step 2: every code that no synthetic source holds follows down[code].
  // holdLeftButton keeps code 1 as it is (a finger is on the screen).
  void pollKeys(const std::array<bool, 256>& down, bool holdLeftButton, int64_t now);

  static constexpr uint32_t stateBit(int32_t state) { return 1u << state; }

  int64_t repeatDelay_ = 500;
  float scale_ = 1.0f;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
  std::array<int32_t, 256> states_{};
  std::array<int64_t, 256> pressTimes_{};
  std::array<uint8_t, 256> held_{};
  TInputPoint<float> point_{};
  TInputPoint<int32_t> clientPoint_{};
  std::array<std::deque<int32_t>, 256> queues_;
  bool syntheticActive_ = false;
};

}  // namespace velkora

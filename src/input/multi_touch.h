// Touch input: fingers turned into the key codes that mouse and keyboard
// produce, so that a game written for the mouse plays by touch.
//
//   one finger      code 1 (the left button), and the pointer follows it
//   two fingers     code 139 held        three fingers   code 140 held
//   a still press of over a second        code 143 tapped (with hold on)
//   a quick swipe (<= 500 ms, > sensitivity pixels)  151 up, 152 right,
//                                                    153 down, 154 left
//
// CMultiTouchBase recognises the gestures from down/move/up reports and
// calls its reactions; CMultiTouch is the source fed by the platform (SDL
// finger events, or the headless runner's timeline); CVelkoraTouch reacts by
// pressing codes on the engine's input.
//
// Units: points are client pixels of the game window; times are
// milliseconds of the engine clock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "input/input_base.h"

namespace velkora {

class CMultiTouchBase {
 public:
  struct CTouch {
    TInputPoint<int32_t> point;
    int64_t start = 0;
    TInputPoint<int32_t> origin;  // where the finger landed
    std::deque<TInputPoint<int32_t>> history;  // every move, in order
  };
  using TouchMap = std::map<int32_t, CTouch>;

  // Flick directions.
  enum { kFlickUp = 0, kFlickRight = 1, kFlickDown = 2, kFlickLeft = 3 };
  // A swipe longer than this (ms) is no flick; fingers landing further
  // apart than this (ms) do not make a multi-finger gesture.
  static constexpr int64_t kGestureWindow = 500;
  // A hold: still (within kHoldSlop pixels each way) for over kHoldTime ms.
  static constexpr int64_t kHoldTime = 1000;
  static constexpr int32_t kHoldSlop = 10;

  virtual ~CMultiTouchBase() = default;

  // Hold recognition, once per frame.
  virtual void update(int64_t now);
  virtual TInputPoint<int32_t> getPrimaryPoint() const { return primary_; }
  virtual int getTouchCount() const { return static_cast<int>(touches_.size()); }
  virtual TouchMap getTouches() const { return touches_; }
  // Negative: no limit.
  virtual void setMaxTouches(int count) { maxTouches_ = count; }
  virtual void setUseHold(bool use) { useHold_ = use; }
  // Pixels a flick must exceed; negative turns flicks off.
  virtual void setFlickSensitivity(int pixels) { flickSensitivity_ = pixels; }
  virtual void onDown(int32_t id, TInputPoint<int32_t> point, int64_t time);
  virtual void onMove(int32_t id, TInputPoint<int32_t> point, int64_t time);
  // Lifts every finger (focus lost, the window closing).
  virtual void cancelAll(int64_t now);
  virtual void onUp(int32_t id, TInputPoint<int32_t> point, int64_t time);

  // Reactions; empty here.
  virtual void onCountChanged(int /*count*/) {}
  virtual void onHold() {}
  virtual void onPrimaryMoved() {}
  virtual void onReleased(int /*count*/) {}
  virtual void onFlick(int /*direction*/, TInputPoint<int32_t> /*start*/) {}

  int reportedCount() const { return count_; }
  bool isSuppressed() const { return suppressed_; }

 protected:
  TouchMap touches_;
  TInputPoint<int32_t> primary_{-1, -1};
  int count_ = 0;
  int64_t lastChange_ = 0;
  bool suppressed_ = false;
  int maxTouches_ = -1;
  bool useHold_ = false;
  int flickSensitivity_ = 40;
};

// The touch source of the engine's window. Finger reports come from the
// platform layer (SDL finger events) or from the headless runner.
class CMultiTouch : public CMultiTouchBase {
 public:
  virtual bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_ = true;
};

// Presses the engine's codes for the gestures.
class CVelkoraTouch : public CMultiTouch {
 public:
  static constexpr int32_t kCodeTwoFingers = 139;
  static constexpr int32_t kCodeThreeFingers = 140;
  static constexpr int32_t kCodeHold = 143;
  static constexpr int32_t kCodeFlickUp = 151;  // right 152, down 153, left 154

  explicit CVelkoraTouch(CInputBase& input) : input_(input) {}
  void setDisabled(bool disabled) { disabled_ = disabled; }
  // Drops every press the gestures queued that the input has not played
  // yet (the codes above and the left button), leaving them up.
  void dropReactions();

  void onCountChanged(int count) override;
  void onHold() override;
  void onPrimaryMoved() override;
  void onReleased(int count) override;
  void onFlick(int direction, TInputPoint<int32_t> start) override;

 private:
  CInputBase& input_;
  bool disabled_ = false;
};

}  // namespace velkora

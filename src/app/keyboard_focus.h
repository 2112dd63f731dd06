// CKeyboardFocus: the arrow keys and Enter at a stop among clickable layers
// (a choice of buttons), and the focus frame that shows which one they
// reached.
//
// At a stop (STATUS::STOP, layer events not blocked) with clickable layers
// (visible, with an enabled click handler and an image, in drawing order),
// Left/Up move the focus to the previous layer and Right/Down to the next
// one, round the ends; the pointer is moved to the layer's centre, so the
// game's own rollover effects follow. Enter then clicks there. Elsewhere the
// keys keep their roles (a click wait's Enter goes on as ever).
//
// The focus frame: once the keyboard has moved the focus, the engine draws
// a 2-pixel rectangle just outside the focused layer's bounds (game pixels,
// over everything the game draws): an outer white line and an inner black
// one, so that it shows on dark and on light pictures. It goes away when
// the pointer moves (the mouse takes over again), when Enter clicks, and
// when the stop or its layers change.
//
//   CKeyboardFocus focus(engine, input);
//   switch (focus.onKeyDown(vk)) { case CKeyboardFocus::kClick: <press>; ... }
//   focus.onPointerMoved(x, y);    // a pointer motion
//   focus.afterFrame();            // each frame, after the engine's update
#pragma once

#include <memory>
#include <vector>

namespace velkora {

class CLayer;
class CStage;
class CVelkora;
class IDisplayObject;
class IInputSource;

class CKeyboardFocus {
 public:
  // What a key did.
  enum KeyResult {
    kNotTaken,  // the game gets the key
    kMoved,     // the focus moved (the pointer was moved to the layer)
    kClick,     // Enter: the caller presses the left button where the pointer is
  };

  CKeyboardFocus(CVelkora& engine, IInputSource& input);
  ~CKeyboardFocus();

  KeyResult onKeyDown(int virtualKey);
  // The pointer moved to (x, y) in window pixels: unless that is where the
  // focus put it, the player moved the mouse and the frame goes away.
  void onPointerMoved(int x, int y);
  // Keeps the focus and its frame in step with the stage.
  void afterFrame();

  // The focused layer's index among the clickable ones (-1: none), and
  // whether its frame is drawn.
  int focus() const { return focus_; }
  bool frameShown() const { return frame_ != nullptr; }

  // The layers that take clicks now (visible, with an enabled click
  // handler and an image), in drawing order.
  static std::vector<const CLayer*> clickableLayers(CStage& stage);

  // The name of the stage's additional object that draws the frame.
  static const char kFrameObject[];

 private:
  void hideFrame();
  // Builds or moves the frame around the layer.
  void showFrame(const CLayer& layer);

  CVelkora& engine_;
  IInputSource& input_;
  int focus_ = -1;
  // The layers the focus was chosen among: a change ends the focus.
  std::vector<const CLayer*> among_;
  std::shared_ptr<IDisplayObject> frame_;
  // Where the focus moved the pointer (window pixels).
  int warpX_ = -1, warpY_ = -1;
  int frameLeft_ = 0, frameTop_ = 0, frameWidth_ = 0, frameHeight_ = 0;
};

}  // namespace velkora

// IPointerSource: what the layers' pointer events know about the pointer.
//
// Renderer layers (CLayer) evaluate clicks, rollovers and drags in their
// update hook; they read this frame's pointer from the process-wide current
// source, which the engine installs for its lifetime:
//
//   class CMyPointer : public IPointerSource { ... };
//   CMyPointer pointer;
//   IPointerSource::setCurrent(&pointer);    // the engine, at construction
//   ... stage.update() ...                   // layers call samplePointer()
//   IPointerSource::clearCurrent(&pointer);  // at destruction
//
// Without a current source the layers see no pointer: no events fire and
// no drag moves (unit tests of the display tree run that way).
//
// The sample is taken once per frame, before the update pass, and stays the
// same for every layer of that pass (and for tags run later in the frame).
#pragma once

#include "display/rect.h"

namespace velkora {

struct CPointerSample {
  // The pointer in the coordinates of the update pass's matrices (the scene
  // point through the stage's screen matrix), for hit tests.
  TPoint<float> point;
  // The pointer in scene coordinates, for drag positions.
  TPoint<float> scene;
  // A completed click of the primary button this frame.
  bool clicked = false;
  // The primary button is down.
  bool down = false;
  // The primary button went down this frame.
  bool pressed = false;
};

class IPointerSource {
 public:
  virtual ~IPointerSource() = default;
  virtual CPointerSample samplePointer() const = 0;

  // The source the layers read (null when none is installed).
  static IPointerSource* current();
  static void setCurrent(IPointerSource* source);
  // Uninstalls source if it is the current one (a later source may have
  // replaced it).
  static void clearCurrent(IPointerSource* source);
};

}  // namespace velkora

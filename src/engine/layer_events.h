// CLayerEvents: the engine's side of the layers' pointer events.
//
// The engine owns one. It is the pointer source the layers read (installed
// as the current IPointerSource for its lifetime), and it makes the
// handlers the set tags and `lyevent` install on layers. A handler runs the
// tag's script target (`file` / `label`, or a Lua `handler`) as a call,
// through the engine's event firing, under three rules:
//   - nothing fires while event handling is blocked: a debug skip runs, or
//     the script is in a state that takes no events (hidden message layers,
//     backlog, video, HTTP, dialog, held, loading, exit);
//   - a click or rollover handler without penetration fires only when no
//     other non-penetrating handler of that kind fired this frame, and then
//     takes the frame; a penetrating one neither looks nor takes;
//   - during a transition (TRANSITION_WAIT) the call is queued and runs
//     when the engine next processes its event queue.
//
//   events.beginFrame();          // frame update, before the stage update
//   layer->setHandler(kLayerEventClick, events.makeHandler(kLayerEventClick, block, penetration));
#pragma once

#include "display/layer.h"
#include "display/pointer_source.h"
#include "script/script_block.h"

namespace velkora {

class CVelkora;

class CLayerEvents : public IPointerSource {
 public:
  explicit CLayerEvents(CVelkora& engine);
  ~CLayerEvents() override;
  CLayerEvents(const CLayerEvents&) = delete;
  CLayerEvents& operator=(const CLayerEvents&) = delete;

  // Samples this frame's pointer from the engine's input and frees the
  // click and rollover marks of the previous frame.
  void beginFrame();
  CPointerSample samplePointer() const override { return sample_; }

  // The handler of an event kind for block (a set tag or `lyevent`): runs
  // block as a call of its target.
  LayerHandler makeHandler(int kind, const CScriptBlock& block, bool penetration);
  bool isBlocked() const;

  // The event kind of an `lyevent` type or a set/del tag suffix ("click",
  // "rollover", ...), or -1.
  static int kindByName(const std::string& name);

 private:
  void fire(int kind, const CScriptBlock& block, bool penetration);

  CVelkora& engine_;
  CPointerSample sample_;
  // Non-penetrating click / rollover already fired this frame.
  bool clickTaken_ = false;
  bool rolloverTaken_ = false;
};

}  // namespace velkora

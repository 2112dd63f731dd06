/*
 * Turns pointer activity on layers into script block runs. beginFrame samples the pointer and left
 * button once per frame and clears the per-frame claims. makeHandler wraps a block as a handler
 * that always returns to the caller. fire then drops it while the engine is blocked, passes only
 * the first non-penetrating click and rollover of a frame, and queues or fires the block.
 */
#include "engine/layer_events.h"

#include "engine/velkora.h"
#include "input/key_codes.h"
#include "render/stage.h"

namespace velkora {

// Registered as the current pointer source for its whole lifetime; the destructor clears that
// registration.
CLayerEvents::CLayerEvents(CVelkora& engine) : engine_(engine) { IPointerSource::setCurrent(this); }

CLayerEvents::~CLayerEvents() { IPointerSource::clearCurrent(this); }

int CLayerEvents::kindByName(const std::string& name) {
  static const char* const kNames[kLayerEventCount] = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};
  for (int kind = 0; kind < kLayerEventCount; ++kind) {
    if (name == kNames[kind]) return kind;
  }
  return -1;
}

void CLayerEvents::beginFrame() {
  CVelkoraInput& input = engine_.input();
  const TInputPoint<float> scene = input.getPoint();
  sample_.scene = TPoint<float>(scene.x, scene.y);
  // The update pass runs under the screen matrix: hit tests compare in its
  // coordinates.
  sample_.point = engine_.stage().screenMatrix().transform(sample_.scene);
  sample_.clicked = input.isDecide(kVkLeftButton);
  sample_.down = input.isDown(kVkLeftButton);
  sample_.pressed = input.isDownEdge(kVkLeftButton);
  // Resetting the claims here limits each frame to one non-penetrating click handler and one
  // rollover handler.
  clickTaken_ = false;
  rolloverTaken_ = false;
}

// Also blocked for held Lua statuses, loading, and any integer outside the enum.
bool CLayerEvents::isBlocked() const {
  if (engine_.isDebugSkipping()) return true;
  switch (static_cast<STATUS>(engine_.status())) {
    case STATUS::RUN:
    case STATUS::CLICK_WAIT:
    case STATUS::TRANSITION_WAIT:
    case STATUS::STOP:
    case STATUS::TIME_WAIT:
      return false;
    default:
      return true;
  }
}

LayerHandler CLayerEvents::makeHandler(int kind, const CScriptBlock& block, bool penetration) {
  CScriptBlock call = block;
  // A layer handler always returns to where the script was.
  call.set("call", "1");
  // The handler captures this, so it must not run after this object is destroyed.
  return [this, kind, call, penetration] { fire(kind, call, penetration); };
}

void CLayerEvents::fire(int kind, const CScriptBlock& block, bool penetration) {
  if (isBlocked()) return;
  if (!penetration) {
    // Drag events have no claim flag, so every drag handler fires.
    bool* taken = kind == kLayerEventClick ? &clickTaken_ : kind == kLayerEventRollover ? &rolloverTaken_ : nullptr;
    if (taken) {
      if (*taken) return;
      *taken = true;
    }
  }
  // During a transition wait the block is queued rather than run at once.
  if (engine_.isStatus(STATUS::TRANSITION_WAIT)) {
    engine_.queueEvent(block);
  } else {
    engine_.fireEvent(block);
  }
}

}  // namespace velkora

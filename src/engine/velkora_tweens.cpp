// The tween tags: lytween, lytweendel, tweenset and /tweenset.
#include <iterator>
#include <memory>

#include "display/easing.h"
#include "display/layer_history.h"
#include "display/tween.h"
#include "display/tween_registry.h"
#include "display/tween_set.h"
#include "display/velkora_layer.h"
#include "engine/velkora.h"
#include "render/stage.h"

namespace velkora {

namespace {

const char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";

// A property of lytween's `param` and the factor between script values and
// the property (alpha is 0..255 in scripts, scales are percent).
struct TweenProperty {
  const char* name;
  void (IDisplayObject::*set)(float);
  float divisor;
};

const TweenProperty kTweenProperties[] = {
    {"alpha", &IDisplayObject::setAlpha, 255.0f}, {"xscale", &IDisplayObject::setXScale, 100.0f},
    {"yscale", &IDisplayObject::setYScale, 100.0f}, {"left", &IDisplayObject::setLeft, 1.0f},
    {"top", &IDisplayObject::setTop, 1.0f},       {"rotate", &IDisplayObject::setRotate, 1.0f},
};

const TweenProperty* tweenProperty(const std::string& name) {
  for (const TweenProperty& property : kTweenProperties) {
    if (name == property.name) return &property;
  }
  return nullptr;
}

// The setter writes through the target's own setters (both pages of a
// layer, so the value shows at once). The target may go before the tween
// (a layer deleted while its tweens sit in an open tweenset): then the
// steps change nothing.
TTween<float>::Setter makeSetter(const std::shared_ptr<IDisplayObject>& target, const TweenProperty* property) {
  if (!property) return {};
  std::weak_ptr<IDisplayObject> weak = target;
  const auto set = property->set;
  const float divisor = property->divisor;
  return [weak, set, divisor](float value) {
    if (std::shared_ptr<IDisplayObject> object = weak.lock()) ((*object).*set)(value / divisor);
  };
}

unsigned int milliseconds(int32_t value) { return value > 0 ? static_cast<unsigned int>(value) : 0u; }

}  // namespace

void CVelkora::bindTweenToTarget(const std::string& id, int tweenId) {
  if (!id.empty() && id[0] == '~') {
    stage_->bindNamedTween(id.substr(1), tweenId);
    return;
  }
  std::shared_ptr<IDisplayObject> target = findDisplayTarget(id);
  if (auto* layer = dynamic_cast<CVelkoraLayer*>(target.get())) layer->bindTween(tweenId);
}

void CVelkora::resumeSyncTween(uint64_t serial) { finishedSyncTweens_.insert(serial); }

bool CVelkora::takeFinishedSyncTween() {
  return caret_.syncTween != 0 && finishedSyncTweens_.erase(caret_.syncTween) != 0;
}

void CVelkora::tagLytween(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  std::shared_ptr<IDisplayObject> target = findDisplayTarget(id);
  if (!target) {
    tagMessage(1, b, kLayerNotFound);
    return;
  }
  const TweenProperty* property = tweenProperty(b.get("param"));
  const double from = b.getFloat("from");
  const double to = b.getFloat("to");
  const unsigned int duration = milliseconds(b.has("time") ? b.getInt("time") : b.getInt("msec"));
  auto tween = std::make_unique<TTween<float>>(from, to, duration, makeSetter(target, property));
  tween->setEase(easingIndex(b.get("ease")));
  tween->setDelay(milliseconds(b.getInt("delay")));
  // Only one of the three counts is used.
  int loops = 0;
  int yoyos = 0;
  if (b.has("loop")) {
    loops = b.getInt("loop");
  } else if (b.has("repeat")) {
    loops = b.getInt("repeat");
  } else if (b.has("yoyo")) {
    yoyos = b.getInt("yoyo");
  }
  tween->setLoopCount(loops);
  tween->setYoyoCount(yoyos);
  tween->setLoopDelay(b.getInt("loopdelay"));

  // The completion, by precedence: the waiting script goes on, the layer
  // is deleted, the tag's handler runs.
  const bool sync = b.has("sync") && b.getBool("sync");
  const bool remove = b.has("delete") && b.getBool("delete");
  const bool handler = b.has("file") || b.has("label") || b.has("handler");
  const bool queued = tweenSet_->isOpen();
  uint64_t syncSerial = 0;
  if (sync) {
    syncSerial = ++syncTweenSerial_;
    tween->setCompletion([this, syncSerial] { resumeSyncTween(syncSerial); });
  } else if (remove) {
    tween->setCompletion([this, id] { removeLayer(id, false); });
  } else if (handler) {
    // Handed over as a pointer event with penetration would be: it runs at
    // once, or waits for the end of a transition.
    tween->setCompletion([this, b] {
      if (isStatus(STATUS::TRANSITION_WAIT)) {
        queueEvent(b);
      } else {
        fireEvent(b);
      }
    });
  }

  if (queued) {
    tweenSet_->append(std::move(tween), id);
  } else {
    if (property) ((*target).*(property->set))(TTween<float>::convert(from) / property->divisor);
    bindTweenToTarget(id, CTweenRegistry::instance().add(std::move(tween)));
  }

  if (!restoring) {
    if (loops == -1 || yoyos == -1 || remove) {
      layerHistory_->append(id, b);
    } else if (property) {
      // A loaded game shows where the tween ends.
      const bool endsOnTo = loops != 0 || yoyos % 2 == 0;
      const std::string& end = endsOnTo ? b.get("to") : b.get("from");
      CScriptBlock record("lyprop", b.line());
      record.set("id", id);
      record.set(property->name, end.empty() ? "0" : end);
      layerHistory_->mergeProperties(id, record);
    }
  }

  if (sync && !queued && !restoring) {
    // Completions nobody waits for any more (the script jumped away) are
    // dropped; the current position and the call stack may still wait.
    for (auto it = finishedSyncTweens_.begin(); it != finishedSyncTweens_.end();) {
      bool waited = caret_.syncTween == *it;
      for (const CCaret& frame : callStack_) waited = waited || frame.syncTween == *it;
      it = waited ? std::next(it) : finishedSyncTweens_.erase(it);
    }
    setStatus(STATUS::TIME_WAIT);
    caret_.syncTween = syncSerial;
  }
}

void CVelkora::tagLytweendel(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  if (!id.empty() && id[0] == '~') {
    stage_->finishNamedTweens(id.substr(1));
  } else {
    // Held while the completions run: one of them may delete the layer.
    std::shared_ptr<IDisplayObject> target = findDisplayTarget(id);
    if (auto* layer = dynamic_cast<CVelkoraLayer*>(target.get())) layer->finishTweens();
  }
  if (!restoring) layerHistory_->removeTag(id, "lytween");
}

void CVelkora::tagTweenSet(const CScriptBlock&, bool) { tweenSet_->open(); }

void CVelkora::tagTweenSetEnd(const CScriptBlock&, bool) {
  std::optional<CTweenSet::Closed> closed = tweenSet_->close(CTweenRegistry::instance());
  if (!closed) return;
  for (const std::string& target : closed->targets) bindTweenToTarget(target, closed->id);
}

}  // namespace velkora

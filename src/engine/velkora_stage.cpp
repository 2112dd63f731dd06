// The stage tags: trans (whole-screen transitions), takess and savess
// (screenshots), and the script's wait while a transition runs.
#include "engine/velkora.h"
#include "render/stage.h"
#include "render/surface_manager.h"

namespace velkora {

namespace {

unsigned int milliseconds(int32_t value) { return value > 0 ? static_cast<unsigned int>(value) : 0u; }

}  // namespace

void CVelkora::tagTrans(const CScriptBlock& b, bool restoring) {
  if (isDebugSkipping()) return;
  CStage& stage = *stage_;
  const int type = b.getInt("type");
  const unsigned int time = milliseconds(b.getInt("time"));
  // A replayed scene shows at once: restoring waits for nothing.
  if (restoring || (type != 1 && type != 2)) {
    stage.flip();
    if (restoring || isStatus(STATUS::LOADING)) return;
    setStatus(STATUS::TIME_WAIT);
    // The wait lasts the transition's time, which type 0 spends showing the
    // new page.
    caret_.targetTime = now_ + time;
    if (caret_.targetTime == 0) caret_.targetTime = 1;
    return;
  }

  // The wait ends when the transition does (naturally, by a click, or by a
  // flip meanwhile); its end is told apart from older ones by a serial.
  const uint64_t serial = ++syncTweenSerial_;
  auto onEnd = [this, serial] { resumeSyncTween(serial); };
  if (type == 1) {
    stage.startCrossfade(time, onEnd);
  } else {
    const std::string message = stage.startRuleTransition(b.get("rule"), b.getInt("vague"), time, onEnd);
    if (!message.empty()) {
      tagMessage(1, b, message);
      return;
    }
  }
  if (isStatus(STATUS::LOADING)) return;
  const std::string& input = b.get("input");
  const bool clickable = input == "2" ? (isSkipping() || isDebugSkipping()) : input != "0";
  setStatus(clickable ? STATUS::TRANSITION_WAIT : STATUS::TIME_WAIT);
  caret_.syncTween = serial;
}

bool CVelkora::serveTransitionWait() {
  if (keys_->isRoleTriggered(CVelkoraKeyConfig::kRoleDecide) || isSkipping() || isDebugSkipping()) {
    // The completion flips the pages and ends the wait.
    stage_->finishTransition();
    variables_.setInteger("s.clickskip", 1);
  }
  if (takeFinishedSyncTween() || !stage_->isTransitionRunning()) {
    setStatus(STATUS::RUN);
    return false;
  }
  return true;
}

void CVelkora::tagTakess(const CScriptBlock&, bool) { stage_->takeScreenshot(); }

void CVelkora::tagSavess(const CScriptBlock& b, bool) {
  const std::string message =
      stage_->screenshot().save(b.get("file"), b.getInt("width"), b.getInt("height"), stage_->surfacesPtr().get());
  if (!message.empty()) tagMessage(1, b, message);
}

}  // namespace velkora

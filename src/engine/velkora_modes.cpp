// Mode and setting tags: automatic mode, skipping, already-read tracking,
// hiding, the right-click menu, the avoid state, exec requests and the
// engine-wide event slots.
#include "encoding/charset.h"
#include "engine/velkora.h"
#include "variables/tag_text.h"

namespace velkora {

namespace {

std::vector<std::string> commaList(const std::string& text) {
  return splitList(text, ",", "\\", engineCharset());
}

}  // namespace

void CVelkora::tagAutoMode(const CScriptBlock& b, bool) {
  // The indicator layer of the current message layer arrives with the
  // message layers.
  if (b.has("stopbyclick")) autoStopByClick_ = b.get("stopbyclick") != "0";
  if (b.has("stopbystop")) autoStopByStop_ = b.get("stopbystop") != "0";
  if (b.has("syncse")) autoSyncSe_ = commaList(b.get("syncse"));
  // "allow" reads like every flag: only "0" forbids, so a tag without it
  // allows the mode again.
  autoAllowed_ = b.get("allow") != "0";
  if (!autoAllowed_) setAutoMode(false);
}

void CVelkora::tagSkip(const CScriptBlock& b, bool) {
  skipAllowed_ = b.get("allow") != "0";
  if (!skipAllowed_) {
    setCommandSkip(false);
    setControlSkip(false);
  }
  if (b.has("unread")) skipUnread_ = b.get("unread") != "0";
}

void CVelkora::tagAlreadyRead(const CScriptBlock& b, bool) { alreadyReadTracking_ = b.get("mode") != "0"; }

void CVelkora::tagHide(const CScriptBlock& b, bool) {
  hideAllowed_ = b.get("allow") != "0";
  if (b.has("window")) hideLayers_ = commaList(b.get("window"));
}

void CVelkora::tagRClick(const CScriptBlock& b, bool) {
  rclickAllowed_ = b.get("allow") != "0";
  if (b.has("file")) rclickFile_ = b.get("file");
}

void CVelkora::tagAvoid(const CScriptBlock& b, bool) {
  // Both are set by every avoid tag: an absent file is the empty one, which
  // turns the avoid keys off; an absent windowbutton reads as 0.
  avoidFile_ = b.get("file");
  avoidWindowButton_ = b.getInt("windowbutton");
}

void CVelkora::tagAutoSave(const CScriptBlock& b, bool) {
  const std::string& allow = b.get("allow");
  if (allow == "0" || allow == "1" || allow == "2") autosaveMode_ = allow[0] - '0';
}

void CVelkora::tagExec(const CScriptBlock& b, bool) {
  const std::string& command = b.get("command");
  // Requests are served by the state machine in the next frame: the status
  // moves to a time wait that has already expired, without the side effects
  // of setStatus.
  auto request = [this](bool& flag) {
    if (isStatus(STATUS::LOADING)) return;
    flag = true;
    setStatusRaw(static_cast<int>(STATUS::TIME_WAIT));
    caret_.targetTime = now_ == 0 ? 1 : now_;
  };
  if (command == "rclick") {
    request(rclickRequest_);
  } else if (command == "hide") {
    request(hideRequest_);
  } else if (command == "backlog") {
    request(backlogRequest_);
  } else if (command == "automode") {
    setAutoMode(!b.has("mode") || b.get("mode") != "0");
  } else if (command == "skip") {
    setCommandSkip(b.has("mode") ? b.get("mode") != "0" : !commandSkip_);
  } else if (command == "fullscreen") {
    if (window_) window_->toggleFullscreen();
  } else if (command == "minimize") {
    if (window_) window_->toggleMinimized();
  }
}

// seton<event> and delon<event> for the events that belong to the engine
// rather than to a layer.
void CVelkora::tagSetOnEngineEvent(const CScriptBlock& b, bool) {
  const std::string suffix = b.name().substr(5);
  if (suffix == "push") {
    const int key = b.getInt("key");
    const bool repeat = b.has("keyrepeat") && b.get("keyrepeat") != "0";
    (repeat ? events_.keyEventsRepeat : events_.keyEvents)[key] = b;
    (repeat ? events_.keyEvents : events_.keyEventsRepeat).erase(key);
  } else if (suffix == "windowbutton") {
    if (b.has("button")) {
      events_.windowButtons[b.getInt("button")] = b;
    } else {
      events_.windowButtonDefault = b;
    }
  } else {
    const int event = engineEventForSuffix(suffix);
    if (event >= 0) events_.engine[event] = b;
  }
}

void CVelkora::tagDelOnEngineEvent(const CScriptBlock& b, bool) {
  const std::string suffix = b.name().substr(5);
  if (suffix == "push") {
    events_.keyEvents.erase(b.getInt("key"));
    events_.keyEventsRepeat.erase(b.getInt("key"));
  } else if (suffix == "windowbutton") {
    if (b.has("button")) {
      events_.windowButtons.erase(b.getInt("button"));
    } else {
      events_.windowButtonDefault = CScriptBlock();
    }
  } else {
    const int event = engineEventForSuffix(suffix);
    if (event >= 0) events_.engine[event] = CScriptBlock();
  }
}

}  // namespace velkora

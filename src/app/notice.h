// CNotice: a message of the running game shown without stopping it.
//
// The text is drawn by the engine over everything of the game (the stage's
// overlay), in white with a black outline so that it reads on any picture,
// at the top left of the game screen, for kShowMs milliseconds or until
// the player presses a key or a button. It never takes input away from the
// game and never blocks the frame loop.
//
//   CNotice notice(stage, now);
//   notice.show("caption", "text");     // UTF-8
//   if (notice.expired(now)) ...        // then destroy it
//
// Without a usable font the text simply is not drawn (the caller also
// writes it to standard error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velkora {

class CStage;
class CTextLayer;

class CNotice {
 public:
  static constexpr uint32_t kShowMs = 6000;

  CNotice(CStage& stage, uint32_t now);
  // Takes the text off the screen.
  ~CNotice();
  CNotice(const CNotice&) = delete;
  CNotice& operator=(const CNotice&) = delete;

  void show(const std::string& caption, const std::string& text);
  // now may lie a little before the time it was shown (a frame's start).
  bool expired(uint32_t now) const {
    return !permanent_ && static_cast<int32_t>(now - shownAt_) >= static_cast<int32_t>(kShowMs);
  }
  // A permanent notice stays until it is destroyed.
  void setPermanent(bool permanent) { permanent_ = permanent; }
  // Ms until it expires (0 when it has).
  uint32_t remaining(uint32_t now) const {
    if (permanent_) return kShowMs;
    if (expired(now)) return 0;
    const int32_t passed = static_cast<int32_t>(now - shownAt_);
    return passed < 0 ? kShowMs : kShowMs - static_cast<uint32_t>(passed);
  }

 private:
  CStage& stage_;
  uint32_t shownAt_;
  bool permanent_ = false;
  std::shared_ptr<CTextLayer> text_;
};

}  // namespace velkora

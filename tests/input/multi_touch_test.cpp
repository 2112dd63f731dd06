// Touch gestures on their own: counts, flicks, holds and the touch limit,
// with the codes CVelkoraTouch presses on a real input object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/multi_touch.h"
#include "platform/input_source_scripted.h"

namespace velkora {
namespace {

// Records the reactions.
class CRecorder : public CMultiTouchBase {
 public:
  // Callbacks are appended in the order they fire. Tests compare either the whole sequence or only
  // its last entry.
  std::vector<std::string> log;
  void onCountChanged(int count) override { log.push_back("count " + std::to_string(count)); }
  void onHold() override { log.push_back("hold"); }
  void onPrimaryMoved() override { log.push_back("moved"); }
  void onReleased(int count) override { log.push_back("released " + std::to_string(count)); }
  // The cases below show the direction numbers: 0 up, 1 right, 2 down, 3 left.
  void onFlick(int direction, TInputPoint<int32_t>) override { log.push_back("flick " + std::to_string(direction)); }
};

// A flick needs a distance strictly above the sensitivity (41 flicks at 40, exactly 40 does not)
// and at most 500 ms (501 is too slow). A negative sensitivity turns flicks off. The longer axis
// picks the direction, so -60,5 is left. Every non-flick ends as "released 1", and the count
// reported afterwards is 0.
TEST(MultiTouchTest, FlicksBySensitivityAndDirection) {
  struct Case {
    const char* name;
    int dx, dy;
    int64_t duration;
    int sensitivity;
    std::string last;  // the last reaction
  } cases[] = {
      {"41 right", 41, 0, 200, 40, "flick 1"},
      {"exactly 40 right", 40, 0, 200, 40, "released 1"},
      {"left", -60, 5, 200, 40, "flick 3"},
      {"up", 3, -60, 200, 40, "flick 0"},
      {"down", 0, 45, 200, 40, "flick 2"},
      {"too slow", 100, 0, 501, 40, "released 1"},
      {"flicks off", 100, 0, 100, -1, "released 1"},
      {"lower sensitivity", 15, 0, 100, 10, "flick 1"},
  };
  for (const Case& c : cases) {
    CRecorder touch;
    touch.setFlickSensitivity(c.sensitivity);
    touch.onDown(1, {100, 100}, 1000);
    touch.onMove(1, {100, 100}, 1010);
    // Integer halves give a midpoint move, so each path has two moves before the finger lifts.
    touch.onMove(1, {100 + c.dx / 2, 100 + c.dy / 2}, 1020);
    touch.onUp(1, {100 + c.dx, 100 + c.dy}, 1000 + c.duration);
    EXPECT_EQ(touch.log.back(), c.last) << c.name;
    EXPECT_EQ(touch.reportedCount(), 0) << c.name;
  }
}

// A second finger counts only if it lands within 500 ms of the first: 499 ms is reported as count
// 2, which also makes the primary point -1,-1. At 600 ms the second finger is not reported and the
// count stays 1.
TEST(MultiTouchTest, SecondFingerCountsOnlyWithinHalfASecond) {
  CRecorder quick;
  quick.onDown(1, {10, 10}, 1000);
  quick.onDown(2, {50, 10}, 1499);
  EXPECT_EQ(quick.log, (std::vector<std::string>{"count 1", "count 2"}));
  EXPECT_EQ(quick.getPrimaryPoint(), (TInputPoint<int32_t>{-1, -1}));

  CRecorder slow;
  slow.onDown(1, {10, 10}, 1000);
  slow.onDown(2, {50, 10}, 1600);
  EXPECT_EQ(slow.log, (std::vector<std::string>{"count 1"}));
  EXPECT_EQ(slow.reportedCount(), 1);
}

// A hold needs the finger down more than one second and kept within 10 pixels of where it started.
// The move to 205,195 stays within that, while 211,200 in the second case does not. After the
// hold, moves, new fingers and releases add nothing to the log until every finger is up.
TEST(MultiTouchTest, AStillPressHoldsOnceAndSuppressesUntilEveryFingerLifts) {
  CRecorder touch;
  touch.setUseHold(true);
  touch.onDown(1, {200, 200}, 1000);
  touch.onMove(1, {205, 195}, 1200);
  touch.update(2000);  // exactly one second: not yet
  EXPECT_EQ(touch.log.back(), "moved");
  touch.update(2001);
  EXPECT_EQ(touch.log.back(), "hold");
  touch.update(3000);
  touch.onMove(1, {300, 300}, 3100);
  touch.onDown(2, {10, 10}, 3200);
  touch.onUp(2, {10, 10}, 3300);
  touch.onUp(1, {300, 300}, 3400);
  EXPECT_EQ(touch.log, (std::vector<std::string>{"count 1", "moved", "hold"}));
  EXPECT_FALSE(touch.isSuppressed());

  // Moving more than 10 pixels away from the start is no hold; without hold
  // recognition nothing happens either.
  CRecorder moved;
  moved.setUseHold(true);
  moved.onDown(1, {200, 200}, 1000);
  moved.onMove(1, {211, 200}, 1100);
  moved.update(2500);
  CRecorder off;
  off.onDown(1, {200, 200}, 1000);
  off.update(2500);
  EXPECT_EQ(moved.log.back(), "moved");
  EXPECT_EQ(off.log.back(), "count 1");
}

// With a limit of 1, the second finger is not tracked. Moves and lifts for the unknown id 7 change
// nothing. cancelAll drops the finger still down and brings the count back to 0.
TEST(MultiTouchTest, TheLimitIgnoresFurtherFingersAndUnknownIdsAreIgnored) {
  CRecorder touch;
  touch.setMaxTouches(1);
  touch.onDown(1, {10, 10}, 1000);
  touch.onDown(2, {20, 20}, 1010);
  EXPECT_EQ(touch.getTouchCount(), 1);
  touch.onMove(7, {1, 1}, 1020);
  touch.onUp(7, {1, 1}, 1030);
  touch.onUp(1, {10, 10}, 1100);
  EXPECT_EQ(touch.log, (std::vector<std::string>{"count 1", "released 1"}));
  touch.onDown(3, {5, 5}, 2000);
  touch.cancelAll(2100);
  EXPECT_EQ(touch.getTouchCount(), 0);
}

// CVelkoraTouch presses codes on a real CInput. The touch callback tells that input a touch is
// active, so the real left button is not read while fingers are down.
TEST(VelkoraTouchTest, FingersPressTheCodesOfTheMouseAndTheGestures) {
  auto source = std::make_shared<CScriptedInputSource>();
  source->setClientSize(640, 480);
  CInput input(source);
  CVelkoraTouch touch(input);
  input.setTouchSource([&] { return touch.getTouchCount() != 0; });
  int64_t now = 1000;
  // Each frame advances now by 16 ms before updating, and touch events are stamped with the
  // current now.
  auto frame = [&] { input.update(now += 16); };

  // A tap: code 1 down while the finger is down, an up edge on release,
  // the pointer at the finger.
  touch.onDown(1, {120, 80}, now);
  frame();
  EXPECT_TRUE(input.isDown(1));
  EXPECT_EQ(input.getClientPoint(), (TInputPoint<int32_t>{120, 80}));
  touch.onUp(1, {120, 80}, now + 50);
  frame();
  EXPECT_TRUE(input.isUpEdge(1));
  frame();
  EXPECT_FALSE(input.isDown(1));

  // Two fingers hold 139, three 140.
  touch.onDown(1, {10, 10}, now);
  // The second finger lands 10 ms after the first, well inside 500 ms, so code 139 is down and
  // code 1 is not.
  touch.onDown(2, {30, 10}, now + 10);
  frame();
  EXPECT_TRUE(input.isDown(CVelkoraTouch::kCodeTwoFingers));
  EXPECT_FALSE(input.isDown(1));
  touch.onDown(3, {50, 10}, now + 20);
  frame();
  EXPECT_TRUE(input.isDown(CVelkoraTouch::kCodeThreeFingers));
  EXPECT_FALSE(input.isDown(CVelkoraTouch::kCodeTwoFingers));
  touch.onUp(3, {50, 10}, now);
  touch.onUp(2, {30, 10}, now);
  touch.onUp(1, {10, 10}, now);
  // Two frames are needed: the first gives the up edges, the second leaves every code up.
  frame();
  frame();
  EXPECT_FALSE(input.isDown(CVelkoraTouch::kCodeThreeFingers));

  // A flick to the left taps 154 and leaves code 1 up.
  touch.onDown(4, {300, 100}, now);
  touch.onMove(4, {300, 100}, now + 10);
  touch.onUp(4, {200, 100}, now + 100);
  frame();
  EXPECT_TRUE(input.isDownEdge(154));
  frame();
  EXPECT_FALSE(input.isDown(1));

  // A hold taps 143 once.
  touch.setUseHold(true);
  touch.onDown(5, {50, 50}, now);
  // 1100 ms without moving is past the one-second hold time.
  touch.update(now + 1100);
  frame();
  EXPECT_TRUE(input.isDownEdge(CVelkoraTouch::kCodeHold));
  EXPECT_FALSE(input.isDown(1));
}

}  // namespace
}  // namespace velkora

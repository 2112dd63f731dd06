// The pointer: client and scene coordinates, moving the system pointer, the
// mouse tag's hide and auto-hide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_tags.h"
#include "input_rig.h"

namespace velkora {
namespace {

using test::InputRig;

// Wraps attribute pairs in a block named "mouse", the tag runMouseTag interprets in every test
// below.
CScriptBlock mouseTag(CScriptBlock::Params params) {
  return CScriptBlock("mouse", std::move(params), 1);
}

// Scene coordinates are (client - offset) * scale: (280 - 80) * 0.5 = 100 and (110 - 10) * 0.5 =
// 50, while the client point keeps the raw window position.
TEST(PointerTest, SceneIsClientMinusOffsetTimesScale) {
  InputRig rig;
  rig.input.setScale(0.5f);
  rig.input.setOffset(80.0f, 10.0f);
  rig.source->scheduleMove(1, 280, 110);
  rig.step();
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{280, 110}));
  EXPECT_EQ(rig.input.getPoint(), (TInputPoint<float>{100.0f, 50.0f}));

  // Inclusive on every side.
  EXPECT_TRUE(rig.input.isInRect(100, 50, 200, 60));
  // The arguments act as left, top, right, bottom, and the point (100, 50) lies on an edge in both
  // of these first calls.
  EXPECT_TRUE(rig.input.isInRect(0, 0, 100, 50));
  // Moving the left edge to 100.5 or the right edge to 99.9 puts the point just outside, so edges
  // get no tolerance.
  EXPECT_FALSE(rig.input.isInRect(100.5f, 0, 200, 60));
  EXPECT_FALSE(rig.input.isInRect(0, 0, 99.9f, 60));
}

TEST(PointerTest, PositionIsReadOncePerFrame) {
  InputRig rig;
  rig.source->scheduleMove(1, 10, 20);
  rig.step();
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{10, 20}));
  // warpCursor moves only the fake source's cursor; the input keeps the position it read at the
  // last step until the next one.
  rig.source->warpCursor(30, 40);
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{10, 20}));
  rig.step();
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{30, 40}));
}

TEST(PointerTest, MoveCursorMapsSceneToClient) {
  struct Row {
    std::string what;
    float scale, offsetX, offsetY;
    double left, top;
    int warps;
    TInputPoint<int32_t> client;
  };
  // The inverse of the scene mapping, client = scene / scale + offset, floored and clamped to
  // int32: 100 / 0.5 + 80 = 280, 3 / 2 + 0.5 = 2.0 gives 2, 1 / 2 = 0.5 gives 0, and -0.5 floors
  // to -1. With a zero scale no warp happens and the cursor stays at 0, 0.
  const std::vector<Row> rows = {
      {"identity", 1.0f, 0, 0, 100, 50, 1, {100, 50}},
      {"scaled with side bars", 0.5f, 80, 0, 100, 50, 1, {280, 100}},
      {"rounds down", 2.0f, 0.5f, 0, 3, 1, 1, {2, 0}},
      {"negative rounds down", 1.0f, 0, 0, -0.5, -1.5, 1, {-1, -2}},
      {"huge values stay in range", 1.0f, 0, 0, 1e30, -1e30, 1, {INT32_MAX, INT32_MIN}},
      {"no scale: nowhere to go", 0.0f, 0, 0, 10, 10, 0, {0, 0}},
  };
  for (const Row& row : rows) {
    InputRig rig;
    rig.input.setScale(row.scale);
    rig.input.setOffset(row.offsetX, row.offsetY);
    rig.input.moveCursorTo(row.left, row.top);
    EXPECT_EQ(rig.source->warpCount(), row.warps) << row.what;
    int32_t x = 0;
    int32_t y = 0;
    rig.source->getCursorPosition(x, y);
    EXPECT_EQ((TInputPoint<int32_t>{x, y}), row.client) << row.what;
  }
}

TEST(PointerTest, MouseTagMovesOnlyWithBothCoordinates) {
  InputRig rig;
  // A tag with only left or only top is ignored; both must be present before the system pointer is
  // warped.
  runMouseTag(mouseTag({{"left", "10"}}), rig.input, rig.cursor, rig.now);
  runMouseTag(mouseTag({{"top", "10"}}), rig.input, rig.cursor, rig.now);
  EXPECT_EQ(rig.source->warpCount(), 0);
  runMouseTag(mouseTag({{"left", "12.5"}, {"top", "7"}}), rig.input, rig.cursor, rig.now);
  EXPECT_EQ(rig.source->warpCount(), 1);
  rig.step();
  // 12.5 floors to 12 with the identity mapping, and the new position shows only after a step
  // reads it.
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{12, 7}));
}

TEST(PointerTest, MouseTagHide) {
  struct Row {
    std::string value;
    bool hidden;
  };
  // Only "0" shows the pointer; the empty string and any other text hide it.
  const Row rows[] = {{"1", true}, {"0", false}, {"", true}, {"yes", true}};
  for (const Row& row : rows) {
    InputRig rig;
    runMouseTag(mouseTag({{"hide", row.value}}), rig.input, rig.cursor, rig.now);
    EXPECT_EQ(rig.cursor.isHidden(), row.hidden) << '"' << row.value << '"';
    EXPECT_EQ(rig.source->isCursorVisible(), !row.hidden) << '"' << row.value << '"';
  }
}

// Auto-hide as a timeline: each row is one thing happening at a time, and
// whether the pointer is visible afterwards.
TEST(PointerTest, AutoHide) {
  enum Action { AutoHide, Move, Frame, Hide };
  struct Row {
    Action action;
    int64_t time;
    int32_t value;  // autohide milliseconds, hide flag
    bool visible;
  };
  // The pointer hides once idle time reaches the auto-hide time: after the move at 1450 the frame
  // at 1949 is 499 ms idle and stays visible, while 1950 is exactly 500 and hides it. A move
  // stamped earlier than the last frame still restarts the count.
  const std::vector<Row> rows = {
      {AutoHide, 1000, 500, true},
      {Frame, 1499, 0, true},
      {Move, 1450, 0, true},    // moving restarts the idle time
      {Frame, 1949, 0, true},
      {Frame, 1950, 0, false},  // idle for exactly the auto-hide time
      {Frame, 5000, 0, false},
      {Move, 5001, 0, true},    // any movement brings it back
      {Frame, 5500, 0, true},
      {Frame, 5501, 0, false},
      {Hide, 5600, 1, false},   // hidden by the script:
      {Move, 5700, 0, false},   // movement does not show it
      {Frame, 9000, 0, false},
      {Hide, 9100, 0, true},
      {Frame, 9200, 0, true},   // no movement since: no idle time counting
      {Move, 9300, 0, true},
      {AutoHide, 9400, 0, true},  // off
      {Frame, 20000, 0, true},
  };
  InputRig rig;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    switch (row.action) {
      case AutoHide:
        runMouseTag(mouseTag({{"autohide", std::to_string(row.value)}}), rig.input, rig.cursor,
                    row.time);
        break;
      // Moves and frames go straight to the cursor object with the row's time, so the rig's own
      // clock plays no part.
      case Move: rig.cursor.onMouseMove(row.time); break;
      case Frame: rig.cursor.update(row.time); break;
      case Hide:
        runMouseTag(mouseTag({{"hide", std::to_string(row.value)}}), rig.input, rig.cursor, row.time);
        break;
    }
    EXPECT_EQ(rig.source->isCursorVisible(), row.visible) << "row " << i;
    // The cursor object's state and the system pointer's visibility must agree after every row.
    EXPECT_EQ(rig.cursor.isVisible(), row.visible) << "row " << i;
  }
  // autohide "0" both turns auto-hide off and is stored as 0.
  EXPECT_EQ(rig.cursor.getAutoHideTime(), 0);
}

TEST(PointerTest, TimelineMovesNotifyTheWindow) {
  InputRig rig;
  runMouseTag(mouseTag({{"autohide", "100"}}), rig.input, rig.cursor, rig.now);
  // After 100 ms with no movement the next update reaches the auto-hide time and hides the
  // pointer.
  rig.stepTo(rig.now + 100);
  rig.cursor.update(rig.now);
  EXPECT_FALSE(rig.source->isCursorVisible());
  rig.source->scheduleMove(rig.frame + 1, 5, 5);
  rig.step();
  // A move arriving through the rig's source on a frame step is counted as a window notification
  // and shows the pointer again.
  EXPECT_EQ(rig.moves, 1);
  EXPECT_TRUE(rig.source->isCursorVisible());
}

TEST(PointerTest, EngineStartShowsThePointer) {
  InputRig rig;
  // show() clears a script's hidden flag as well as making the system pointer visible.
  rig.cursor.setHidden(true);
  rig.cursor.show();
  EXPECT_FALSE(rig.cursor.isHidden());
  EXPECT_TRUE(rig.source->isCursorVisible());
}

}  // namespace
}  // namespace velkora

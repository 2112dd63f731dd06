// The per-key state machine as a player drives it through the scripted
// source: edges, the repeat delay, the wheel, the window rules and the
// joystick codes.
#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "input/key_codes.h"
#include "input_rig.h"

namespace velkora {
namespace {

using test::InputRig;

// Holds the five answers for one code, so a test can compare them all in one call.
struct Answers {
  bool push, down, downEdge, upEdge, decide;
};

// The queries run in this fixed order. For wheel codes, a query that answers true consumes the
// notch, so later queries in the same ask see it gone. Keyboard codes are not affected this way.
Answers ask(CInputBase& input, int32_t code) {
  return {input.isPush(code), input.isDown(code), input.isDownEdge(code), input.isUpEdge(code),
          input.isDecide(code)};
}

// where labels every failure, so a failing row shows the frame or code it came from.
void expectAnswers(const Answers& got, const Answers& want, const std::string& where) {
  EXPECT_EQ(got.push, want.push) << where << ": isPush";
  EXPECT_EQ(got.down, want.down) << where << ": isDown";
  EXPECT_EQ(got.downEdge, want.downEdge) << where << ": isDownEdge";
  EXPECT_EQ(got.upEdge, want.upEdge) << where << ": isUpEdge";
  EXPECT_EQ(got.decide, want.decide) << where << ": isDecide";
}

// A held key goes through DownEdge with a push on its first frame, then Held without pushes, then
// Repeat once the delay passes. After that, isDown stays true and isDownEdge false throughout.
TEST(KeyStateTest, HeldKeyPushesOnceThenRepeatsAfterTheDelay) {
  InputRig rig;
  rig.setKey(kVkSpace, true);
  rig.stepTo(20000);  // pressed at 20000

  // (time, state, isPush): the repeat starts once press + 500 < now.
  struct Row {
    int64_t time;
    int32_t state;
    bool push;
  };
  // With the default 500 ms delay after a press at 20000, 20500 is the last frame without a push
  // and 20501 the first with one. From then on, push stays true on every frame, not once per delay
  // period.
  const Row rows[] = {
      {20016, kKeyStateHeld, false},   {20250, kKeyStateHeld, false},
      {20500, kKeyStateHeld, false},   {20501, kKeyStateRepeat, true},
      {20517, kKeyStateRepeat, true},  {25000, kKeyStateRepeat, true},
  };
  // Checked before any row, while still on the press frame itself.
  EXPECT_EQ(rig.input.getKeyState(kVkSpace), kKeyStateDownEdge);
  EXPECT_TRUE(rig.input.isPush(kVkSpace));
  EXPECT_EQ(rig.input.getPressTime(kVkSpace), 20000);
  for (const Row& row : rows) {
    rig.stepTo(row.time);
    EXPECT_EQ(rig.input.getKeyState(kVkSpace), row.state) << "at " << row.time;
    EXPECT_EQ(rig.input.isPush(kVkSpace), row.push) << "at " << row.time;
    EXPECT_TRUE(rig.input.isDown(kVkSpace)) << "at " << row.time;
    EXPECT_FALSE(rig.input.isDownEdge(kVkSpace)) << "at " << row.time;
  }

  // A release gives one frame that answers only isUpEdge, and every query is false after that.
  rig.setKey(kVkSpace, false);
  rig.step();
  expectAnswers(ask(rig.input, kVkSpace), {false, false, false, true, false}, "release frame");
  rig.step();
  expectAnswers(ask(rig.input, kVkSpace), {false, false, false, false, false}, "after release");
}

TEST(KeyStateTest, RepeatDelayIsAdjustable) {
  InputRig rig;
  // With the delay set to 100 after a press at 1000, the same strict comparison applies: 1100
  // still has no push and 1101 does.
  rig.input.setRepeatDelay(100);
  rig.setKey(kVkA, true);
  rig.stepTo(1000);
  rig.stepTo(1100);
  EXPECT_FALSE(rig.input.isPush(kVkA));
  rig.stepTo(1101);
  EXPECT_TRUE(rig.input.isPush(kVkA));
}

// A scheduled key command presses the key for frame 1 only. It gives a full press on that frame
// (push, down, edge and decide), an up edge on frame 2, and nothing on frame 3.
TEST(KeyStateTest, TimelineKeyCommandIsOneFramePress) {
  InputRig rig;
  rig.source->scheduleKey(1, kVkReturn);
  rig.step();
  expectAnswers(ask(rig.input, kVkReturn), {true, true, true, false, true}, "frame 1");
  rig.step();
  expectAnswers(ask(rig.input, kVkReturn), {false, false, false, true, false}, "frame 2");
  rig.step();
  expectAnswers(ask(rig.input, kVkReturn), {false, false, false, false, false}, "frame 3");
}

// The forward notch is scheduled for frame 1 and the backward one for frame 2. The first true
// isDecide takes the forward notch, so the second isDecide and the isDown that follow both answer
// false.
TEST(KeyStateTest, WheelNotchAnswersOneQueryOnly) {
  InputRig rig;
  rig.source->scheduleWheel(1, true);
  rig.source->scheduleWheel(2, false);
  rig.step();
  EXPECT_FALSE(rig.input.isDecide(kKeyWheelBackward));
  EXPECT_TRUE(rig.input.isDecide(kKeyWheelForward));
  EXPECT_FALSE(rig.input.isDecide(kKeyWheelForward));
  EXPECT_FALSE(rig.input.isDown(kKeyWheelForward));

  // A query that answers false consumes nothing.
  rig.step();
  // isUpEdge answers false and leaves the backward notch in place. isDown then answers true and
  // consumes it, so the isPush after it is false.
  EXPECT_FALSE(rig.input.isUpEdge(kKeyWheelBackward));
  EXPECT_TRUE(rig.input.isDown(kKeyWheelBackward));
  EXPECT_FALSE(rig.input.isPush(kKeyWheelBackward));
}

TEST(KeyStateTest, WheelNotchesAreNeverPolledAndLastUntilCleared) {
  InputRig rig;
  // onMouseWheel sets the notch directly. Later update frames do not age it: it is still DownEdge
  // after two steps. It goes away only through clearWheel or a query that answers true.
  rig.input.onMouseWheel(120);
  rig.step();
  rig.step();
  EXPECT_EQ(rig.input.getKeyState(kKeyWheelForward), kKeyStateDownEdge);
  rig.input.clearWheel();
  EXPECT_FALSE(rig.input.isDown(kKeyWheelForward));
}

TEST(KeyStateTest, OnlyExactWheelNotchesCount) {
  // Only a single exact notch of ±120 presses a wheel code. Multiples such as ±240, partial values
  // and 0 press nothing. Each delta gets a fresh rig so no notch carries over.
  const int32_t deltas[] = {240, -240, 60, -119, 121, 0};
  for (int32_t delta : deltas) {
    InputRig rig;
    rig.input.onMouseWheel(delta);
    EXPECT_FALSE(rig.input.isDown(kKeyWheelForward)) << delta;
    EXPECT_FALSE(rig.input.isDown(kKeyWheelBackward)) << delta;
  }
}

TEST(KeyStateTest, BackgroundWindowAnswersNothingAndHasNoPointer) {
  InputRig rig;
  // Joystick button 0 has bit 7 set, the bit decodeJoystick tests for buttons, so
  // kKeyJoystickButtonFirst is down.
  rig.source->setJoystick([] {
    CJoystickState state;
    state.buttons[0] = 0x80;
    return state;
  }());
  rig.source->scheduleMove(1, 100, 100);
  rig.setKey(kVkReturn, true);
  rig.source->scheduleButton(1, 1, true);
  rig.source->scheduleWheel(1, false);
  rig.step();
  // ASSERT stops the test here if the first frame did not register, since every background check
  // below depends on it.
  ASSERT_TRUE(rig.input.isDownEdge(kVkReturn));

  rig.source->setForeground(false);
  rig.step();
  // One code from each source: keyboard, mouse button, wheel and joystick. In the background, all
  // five answers are false for each of them.
  const int32_t codes[] = {kVkReturn, kVkLeftButton, kKeyWheelBackward, kKeyJoystickButtonFirst};
  for (int32_t code : codes) {
    expectAnswers(ask(rig.input, code), {false, false, false, false, false},
                  "code " + std::to_string(code));
  }
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{-1, -1}));
  EXPECT_EQ(rig.input.getPoint(), (TInputPoint<float>{-1.0f, -1.0f}));
  EXPECT_FALSE(rig.input.isInClient());

  // The keys kept their states: back in front, they answer again (and the
  // wheel notch no query took is still there).
  rig.source->setForeground(true);
  // The wheel notch survives because the background queries answered false, and false answers
  // consume nothing.
  rig.step();
  EXPECT_TRUE(rig.input.isDown(kVkReturn));
  EXPECT_TRUE(rig.input.isDown(kKeyJoystickButtonFirst));
  EXPECT_TRUE(rig.input.isDecide(kKeyWheelBackward));
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{100, 100}));
}

// With a 640x480 client, a point is inside only when 0 <= x < 640 and 0 <= y < 480. So 640 and 480
// are already outside. Mouse buttons follow that rule while Return is held in every row.
TEST(KeyStateTest, MouseButtonsCountOnlyInsideTheClientArea) {
  struct Row {
    int32_t x, y;
    bool inside;
  };
  const Row rows[] = {{0, 0, true},      {639, 479, true},   {640, 10, false},
                      {10, 480, false},  {-1, 10, false},    {320, -5, false}};
  for (const Row& row : rows) {
    InputRig rig;
    rig.source->setClientSize(640, 480);
    rig.source->scheduleMove(1, row.x, row.y);
    // Script buttons 1 and 2 are checked as the left and right button codes.
    rig.source->scheduleButton(1, 1, true);
    rig.source->scheduleButton(1, 2, true);
    rig.setKey(kVkReturn, true);
    rig.step();
    std::string where = std::to_string(row.x) + "," + std::to_string(row.y);
    EXPECT_EQ(rig.input.isInClient(), row.inside) << where;
    EXPECT_EQ(rig.input.isDown(kVkLeftButton), row.inside) << where;
    EXPECT_EQ(rig.input.isDecide(kVkRightButton), row.inside) << where;
    EXPECT_TRUE(rig.input.isDown(kVkReturn)) << where;  // keys do not care
  }
}

TEST(KeyStateTest, SwappedButtonsAreExchangedBack) {
  InputRig rig;
  rig.source->setButtonsSwapped(true);
  // rig.input was built before the flag was set, so a second input is made here. The script's
  // frame 1 is applied by hand and then read with update(100). Button 1 then appears as the right
  // button.
  CVelkoraInput input(rig.source);  // reads the flag when it is built
  rig.source->scheduleMove(1, 5, 5);
  rig.source->scheduleButton(1, 1, true);
  rig.source->applyFrame(1, rig);
  input.update(100);
  EXPECT_FALSE(input.isDown(kVkLeftButton));
  EXPECT_TRUE(input.isDown(kVkRightButton));
}

TEST(KeyStateTest, CodesOutsideTheTableAnswerFalse) {
  InputRig rig;
  // Negative codes, 320 (just past the highest joystick code, 319) and the int32 extremes must all
  // answer false on every query.
  const int32_t codes[] = {-1, 320, 1000, INT32_MIN, INT32_MAX};
  for (int32_t code : codes) {
    expectAnswers(ask(rig.input, code), {false, false, false, false, false},
                  "code " + std::to_string(code));
  }
}

TEST(KeyStateTest, ResetClearsStatesAndPressTimes) {
  InputRig rig;
  rig.source->setJoystick([] {
    CJoystickState state;
    state.buttons[3] = 0x80;
    return state;
  }());
  rig.setKey(kVkA, true);
  rig.step();
  rig.input.holdKey(kVkShift, true);
  // reset clears the key states and press times, including the joystick button and the key held
  // through holdKey. Because A is still physically down, the next frame sees a new press and gives
  // a down edge, not Held.
  rig.input.reset();
  EXPECT_FALSE(rig.input.isDown(kVkA));
  EXPECT_FALSE(rig.input.isDown(kKeyJoystickButtonFirst + 3));
  EXPECT_EQ(rig.input.getPressTime(kVkA), 0);
  // Still physically down: the next frame sees a fresh press.
  rig.step();
  EXPECT_TRUE(rig.input.isDownEdge(kVkA));
}

// While the touch callback reports a touch, the real left button is not read and isSyntheticActive
// is true. Once the touch ends, the button that was held the whole time is read as a new press,
// giving a down edge.
TEST(KeyStateTest, TouchKeepsTheRealLeftButtonUnpolled) {
  InputRig rig;
  bool touching = true;
  rig.input.setTouchSource([&touching] { return touching; });
  rig.source->scheduleButton(1, 1, true);
  rig.step();
  EXPECT_FALSE(rig.input.isDown(kVkLeftButton));
  EXPECT_TRUE(rig.input.isSyntheticActive());
  touching = false;
  rig.step();
  EXPECT_TRUE(rig.input.isDownEdge(kVkLeftButton));
}

// Joystick readings against the codes they press.
TEST(KeyStateTest, JoystickThresholds) {
  // decodeJoystick fills 64 flags starting at kKeyJoystickFirst. Codes 256-287 are buttons, and
  // they need bit 7 set, so 0x7F presses nothing. Codes 288-303 are axis directions, pressed at
  // ±500 inclusive. Codes 304-319 are hats, four codes each in the order left, up, right, down, so
  // hat 3 down is 304 + 12 + 3 = 319.
  struct Row {
    const char* what;
    CJoystickState state;
    std::vector<int32_t> pressed;  // codes
  };
  auto axis = [](int index, int32_t value) {
    CJoystickState s;
    s.axes[index] = value;
    return s;
  };
  auto hat = [](int index, uint32_t angle) {
    CJoystickState s;
    s.hats[index] = angle;
    return s;
  };
  auto button = [](int index, uint8_t value) {
    CJoystickState s;
    s.buttons[index] = value;
    return s;
  };
  // X and Y interleave: X-, Y-, X+, Y+ are 288-291, while Rx and Ry interleave the same way at
  // 294-297. The hat rows show the quadrants: up covers 31500-35999 and 0-4499, right 4500-13499,
  // down 13500-22499, left 22500-31499. The two centred values press nothing.
  const std::vector<Row> rows = {
      {"X -500", axis(0, -500), {288}},
      {"X -499", axis(0, -499), {}},
      {"X 500", axis(0, 500), {290}},
      {"X 499", axis(0, 499), {}},
      {"Y -1000", axis(1, -1000), {289}},
      {"Y 1000", axis(1, 1000), {291}},
      {"Z -", axis(2, -700), {292}},
      {"Z +", axis(2, 700), {293}},
      {"Rx -", axis(3, -500), {294}},
      {"Ry -", axis(4, -500), {295}},
      {"Rx +", axis(3, 500), {296}},
      {"Ry +", axis(4, 500), {297}},
      {"Rz -", axis(5, -500), {298}},
      {"Rz +", axis(5, 500), {299}},
      {"slider 0 -", axis(6, -500), {300}},
      {"slider 0 +", axis(6, 500), {301}},
      {"slider 1 -", axis(7, -500), {302}},
      {"slider 1 +", axis(7, 500), {303}},
      {"button 0", button(0, 0x80), {256}},
      {"button 31", button(31, 0xFF), {287}},
      {"button bit 7 clear", button(5, 0x7F), {}},
      {"hat centred", hat(0, 0xFFFFFFFFu), {}},
      {"hat centred, low word", hat(0, 0x0000FFFFu), {}},
      {"hat up 0", hat(0, 0), {305}},
      {"hat up 4499", hat(0, 4499), {305}},
      {"hat right 4500", hat(0, 4500), {306}},
      {"hat right 13499", hat(0, 13499), {306}},
      {"hat down 13500", hat(0, 13500), {307}},
      {"hat down 22499", hat(0, 22499), {307}},
      {"hat left 22500", hat(0, 22500), {304}},
      {"hat left 31499", hat(0, 31499), {304}},
      {"hat up 31500", hat(0, 31500), {305}},
      {"hat up 35999", hat(0, 35999), {305}},
      {"hat 3 down", hat(3, 18000), {319}},
  };
  for (const Row& row : rows) {
    // Each row decodes into a fresh array, so only that row's state can set flags.
    std::array<bool, 64> down{};
    CInput::decodeJoystick(row.state, down);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < 64; ++i) {
      if (down[i]) got.push_back(kKeyJoystickFirst + i);
    }
    EXPECT_EQ(got, row.pressed) << row.what;
  }
}

TEST(KeyStateTest, JoystickCodesFollowTheKeyStateMachine) {
  // Joystick codes use the same state machine as keys. There is a push on the first frame and
  // again 600 ms later, past the 500 ms delay. Removing the joystick counts as a release: one
  // frame of up edge, then up.
  InputRig rig;
  CJoystickState state;
  state.axes[0] = -500;
  rig.source->setJoystick(state);
  rig.step();
  EXPECT_TRUE(rig.input.isDecide(288));
  EXPECT_TRUE(rig.input.isPush(288));
  rig.stepTo(rig.now + 600);
  EXPECT_TRUE(rig.input.isPush(288));  // past the repeat delay
  EXPECT_FALSE(rig.input.isDownEdge(288));

  // Pulled out while held: one up edge, then up.
  rig.source->removeJoystick();
  rig.step();
  EXPECT_TRUE(rig.input.isUpEdge(288));
  rig.step();
  EXPECT_FALSE(rig.input.isUpEdge(288));
  EXPECT_FALSE(rig.input.isDown(288));
}

TEST(KeyStateTest, NoJoystickLeavesItsCodesUp) {
  InputRig rig;
  for (int i = 0; i < 3; ++i) rig.step();
  // With no joystick set, every code from kKeyJoystickFirst up to kKeyCodeCount stays up across
  // several frames.
  for (int32_t code = kKeyJoystickFirst; code < kKeyCodeCount; ++code) {
    EXPECT_FALSE(rig.input.isDown(code)) << code;
  }
}

}  // namespace
}  // namespace velkora

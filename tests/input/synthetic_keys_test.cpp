// Synthetic presses (touch, Lua, the window): what each sequence of
// holdKey / tapKey / releaseKey calls looks like frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/key_codes.h"
#include "input_rig.h"

namespace velkora {
namespace {

using test::InputRig;

// Every case in the queue test presses and reads this one code, so its states can be listed per
// frame.
constexpr int32_t kCode = kKeyTouchTwoFingers;

struct Case {
  std::string what;
  std::function<void(CInputBase&)> before;  // called before the first frame
  // From the cases: 1 is the first down frame, 2 held, 4 the up frame of a press and 0 free.
  std::vector<int32_t> states;              // state of kCode on frames 1, 2, ...
};

TEST(SyntheticKeysTest, QueuesPlayOneStatePerFrame) {
  const std::vector<Case> cases = {
      {"hold down twice queues one press",
       [](CInputBase& in) {
         in.holdKey(kCode, true);
         // The second down adds nothing: the queue still holds one press and the key stays held at
         // 2.
         in.holdKey(kCode, true);
       },
       {1, 2, 2, 2}},
      {"tap", [](CInputBase& in) { in.tapKey(kCode); }, {1, 4, 0, 0}},
      {"hold down then up in one frame is a click",
       [](CInputBase& in) {
         in.holdKey(kCode, true);
         // Down then up before any frame plays out exactly like tapKey: one down frame, one up
         // frame.
         in.holdKey(kCode, false);
       },
       {1, 4, 0, 0}},
      {"hold up on a free key does nothing", [](CInputBase& in) { in.holdKey(kCode, false); },
       {0, 0}},
      {"two taps", [](CInputBase& in) {
         in.tapKey(kCode);
         // Taps queue back to back, so the second press begins on the frame after the first one's
         // up frame.
         in.tapKey(kCode);
       },
       {1, 4, 1, 4, 0, 0}},
      {"release drops what is pending",
       [](CInputBase& in) {
         in.tapKey(kCode);
         // releaseKey discards the queued tap before any frame plays it.
         in.releaseKey(kCode);
       },
       {0, 0}},
      {"codes outside 0..255 are ignored",
       [](CInputBase& in) {
         in.holdKey(256, true);
         in.tapKey(-1);
         // None of these touches kCode, which stays 0 on the first frame.
         in.releaseKey(400);
       },
       {0}},
  };
  for (const Case& c : cases) {
    InputRig rig;
    c.before(rig.input);
    for (size_t frame = 0; frame < c.states.size(); ++frame) {
      // Each step plays at most one queued state, so frame N checks the Nth entry.
      rig.step();
      EXPECT_EQ(rig.input.getKeyState(kCode), c.states[frame]) << c.what << ", frame " << frame + 1;
    }
  }
}

TEST(SyntheticKeysTest, TapIsDecidedOnItsUpEdge) {
  InputRig rig;
  rig.input.tapKey(kVkReturn);
  struct Row {
    bool downEdge, upEdge, down, decide;
  };
  const Row rows[] = {{true, false, true, false}, {false, true, false, true},
                      {false, false, false, false}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    rig.step();
    EXPECT_EQ(rig.input.isDownEdge(kVkReturn), rows[i].downEdge) << "frame " << i + 1;
    EXPECT_EQ(rig.input.isUpEdge(kVkReturn), rows[i].upEdge) << "frame " << i + 1;
    EXPECT_EQ(rig.input.isDown(kVkReturn), rows[i].down) << "frame " << i + 1;
    // isDecide is true only on the tap's up frame, not on its down frame.
    EXPECT_EQ(rig.input.isDecide(kVkReturn), rows[i].decide) << "frame " << i + 1;
  }
}

TEST(SyntheticKeysTest, HeldCodeIgnoresTheRealKeyUntilReleased) {
  InputRig rig;
  // While the synthetic hold lasts, the state comes from the queue and the real key's state is not
  // read.
  rig.input.holdKey(kVkSpace, true);
  rig.step();
  rig.step();
  EXPECT_EQ(rig.input.getKeyState(kVkSpace), kKeyStateHeld);
  rig.stepTo(rig.now + 2000);
  // A synthetic hold never turns into a repeat.
  EXPECT_EQ(rig.input.getKeyState(kVkSpace), kKeyStateHeld);

  rig.input.holdKey(kVkSpace, false);
  rig.step();
  EXPECT_TRUE(rig.input.isUpEdge(kVkSpace));
  rig.step();
  EXPECT_EQ(rig.input.getKeyState(kVkSpace), kKeyStateUp);
  // The real key counts again.
  rig.setKey(kVkSpace, true);
  rig.step();
  EXPECT_TRUE(rig.input.isDownEdge(kVkSpace));
}

TEST(SyntheticKeysTest, ReleaseAfterHoldGivesControlBackToPolling) {
  InputRig rig;
  rig.input.holdKey(kVkLeftButton, true);
  rig.step();
  rig.step();
  rig.input.releaseKey(kVkLeftButton);
  rig.step();
  EXPECT_EQ(rig.input.getKeyState(kVkLeftButton), kKeyStateUp);
  rig.source->scheduleMove(rig.frame + 1, 1, 1);
  // With the synthetic hold released, a real button press polled on the next frame is seen as a
  // fresh down edge.
  rig.source->scheduleButton(rig.frame + 1, 1, true);
  rig.step();
  EXPECT_TRUE(rig.input.isDownEdge(kVkLeftButton));
}

TEST(SyntheticKeysTest, PointerFromTouchDerivesTheScenePoint) {
  CInputBase input;
  input.setScale(2.0f);
  input.setOffset(10.0f, 20.0f);
  input.setPointerPosition({30, 25});
  EXPECT_EQ(input.getClientPoint(), (TInputPoint<int32_t>{30, 25}));
  // (30 - 10) * 2 = 40 and (25 - 20) * 2 = 10: a pointer set directly goes through the same scene
  // mapping as a polled one.
  EXPECT_EQ(input.getPoint(), (TInputPoint<float>{40.0f, 10.0f}));
}

}  // namespace
}  // namespace velkora

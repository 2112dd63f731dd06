// The two input sources: the timeline player and, without a display, the
// SDL source's event handling.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "input_rig.h"
#include "platform/input_source_scripted.h"
#include "platform/input_source_sdl.h"

namespace velkora {
namespace {

struct RecordingSink : IInputEventSink {
  // Each wheel delta is kept in the order it arrives; moves only counts calls.
  std::vector<int32_t> wheel;
  int moves = 0;
  void onMouseWheel(int32_t delta) override { wheel.push_back(delta); }
  void onMouseMove() override { ++moves; }
};

std::vector<int> keysDown(CScriptedInputSource& source) {
  // readKeys fills 256 flags, one per key code; the helper returns the codes that are set, in
  // ascending order.
  std::array<bool, 256> down{};
  source.readKeys(down);
  std::vector<int> result;
  for (int vk = 0; vk < 256; ++vk) {
    if (down[vk]) result.push_back(vk);
  }
  return result;
}

TEST(ScriptedSourceTest, TimelineCommandsFrameByFrame) {
  CScriptedInputSource source;
  RecordingSink sink;
  EXPECT_FALSE(source.scheduleClick(3, 40, 50));
  EXPECT_FALSE(source.scheduleKey(3, 13));
  EXPECT_FALSE(source.scheduleKeyState(5, 17, true));
  EXPECT_FALSE(source.scheduleKeyState(7, 17, false));
  EXPECT_FALSE(source.scheduleButton(5, 2, true));
  EXPECT_FALSE(source.scheduleButton(6, 2, false));
  EXPECT_FALSE(source.scheduleWheel(4, true));
  EXPECT_FALSE(source.scheduleWheel(4, false));
  EXPECT_FALSE(source.scheduleText(4, "あい"));
  EXPECT_FALSE(source.scheduleText(6, "う"));

  struct Row {
    int64_t frame;
    std::vector<int> keys;
    std::vector<int32_t> wheel;  // messages so far
    int moves;
    std::string text;  // taken at that frame
  };
  // Frame 3's click presses key 1 and moves the cursor once, and scheduleKey's 13 is down only on
  // that frame. Key 17 is held from frame 5 and released at 7, and button 2 shows only on frame 5.
  // A wheel notch is +120 forward or -120 backward. takeTypedText empties the text each time.
  const std::vector<Row> rows = {
      {2, {}, {}, 0, ""},
      {3, {1, 13}, {}, 1, ""},
      {4, {}, {120, -120}, 1, "あい"},
      {5, {2, 17}, {120, -120}, 1, ""},
      {6, {17}, {120, -120}, 1, "う"},
      {7, {}, {120, -120}, 1, ""},
  };
  for (const Row& row : rows) {
    source.applyFrame(row.frame, sink);
    EXPECT_EQ(keysDown(source), row.keys) << "frame " << row.frame;
    EXPECT_EQ(sink.wheel, row.wheel) << "frame " << row.frame;
    EXPECT_EQ(sink.moves, row.moves) << "frame " << row.frame;
    EXPECT_EQ(source.takeTypedText(), row.text) << "frame " << row.frame;
  }
  int32_t x = 0;
  int32_t y = 0;
  // After its frame the click leaves the cursor at its position.
  source.getCursorPosition(x, y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
}

TEST(ScriptedSourceTest, EventsOfOneFrameApplyInScheduleOrder) {
  CScriptedInputSource source;
  RecordingSink sink;
  source.scheduleKeyState(1, 65, true);
  source.scheduleKeyState(1, 65, false);
  source.scheduleKeyState(1, 66, false);
  source.scheduleKeyState(1, 66, true);
  source.scheduleMove(1, 1, 1);
  source.scheduleMove(1, 7, 8);
  source.applyFrame(1, sink);
  // Events in one frame run in the order they were scheduled. 65 ends up released (down then up)
  // and 66 pressed (up then down).
  EXPECT_EQ(keysDown(source), std::vector<int>{66});
  int32_t x = 0;
  int32_t y = 0;
  source.getCursorPosition(x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  // Both moves reach the sink, but only the last one's position sticks.
  EXPECT_EQ(sink.moves, 2);
}

TEST(ScriptedSourceTest, SkippedFramesCatchUpAndPastFramesAreDropped) {
  CScriptedInputSource source;
  RecordingSink sink;
  source.scheduleKeyState(2, 65, true);
  source.scheduleKeyState(3, 66, true);
  // Applying frame 5 when frames 2 to 4 were never applied runs every pending frame up to 5.
  source.applyFrame(5, sink);  // frames 2..5 at once
  EXPECT_EQ(keysDown(source), (std::vector<int>{65, 66}));
  source.scheduleKeyState(4, 67, true);  // already past
  source.scheduleKeyState(5, 68, true);  // the frame just applied
  source.applyFrame(6, sink);
  // Events scheduled for a frame at or before the last one applied are dropped silently, so
  // neither 67 nor 68 is ever pressed.
  EXPECT_EQ(keysDown(source), (std::vector<int>{65, 66}));
}

TEST(ScriptedSourceTest, RejectsWhatNoPlayerCanPress) {
  CScriptedInputSource source;
  // true means the command was refused. Buttons 0 and 3 are refused, and so are key codes outside
  // 0 to 255.
  EXPECT_TRUE(source.scheduleButton(1, 0, true));
  EXPECT_TRUE(source.scheduleButton(1, 3, true));
  EXPECT_TRUE(source.scheduleKey(1, 256));
  EXPECT_TRUE(source.scheduleKey(1, -1));
  EXPECT_TRUE(source.scheduleKeyState(1, 300, false));
  RecordingSink sink;
  source.applyFrame(2, sink);
  // Refused commands leave nothing behind that a later frame could apply.
  EXPECT_TRUE(keysDown(source).empty());
}

TEST(ScriptedSourceTest, ImmediateCommands) {
  CScriptedInputSource source;
  RecordingSink sink;
  // The immediate commands act at once, with no applyFrame: the move reaches the sink and the
  // wheel sends -120 straight away.
  source.move(3, 4, sink);
  EXPECT_FALSE(source.setButton(2, true));
  EXPECT_FALSE(source.setKey(13, true));
  EXPECT_TRUE(source.setButton(4, true));
  EXPECT_TRUE(source.setKey(256, true));
  source.wheel(false, sink);
  source.typeText("a");
  source.typeText("b");
  EXPECT_EQ(keysDown(source), (std::vector<int>{2, 13}));
  EXPECT_EQ(sink.wheel, std::vector<int32_t>{-120});
  EXPECT_EQ(sink.moves, 1);
  // Text typed in separate calls adds up until it is taken.
  EXPECT_EQ(source.takeTypedText(), "ab");
  EXPECT_FALSE(source.setKey(13, false));
  EXPECT_EQ(keysDown(source), std::vector<int>{2});
}

TEST(ScriptedSourceTest, ClickDrivesTheEngineInputLikeAPlayer) {
  test::InputRig rig;
  rig.source->scheduleClick(1, 100, 80);
  rig.step();
  // A scheduled click reaches the engine input as a left-button decide, at the clicked client
  // point, on the step that applies it.
  EXPECT_TRUE(rig.input.isDecide(kVkLeftButton));
  EXPECT_EQ(rig.input.getClientPoint(), (TInputPoint<int32_t>{100, 80}));
  rig.step();
  // On the following step the click has already been released, so the button reports an up edge
  // and is no longer decided.
  EXPECT_TRUE(rig.input.isUpEdge(kVkLeftButton));
  EXPECT_FALSE(rig.input.isDecide(kVkLeftButton));
}

// The SDL source needs no display for its event handling: SDL's dummy video
// driver gives a window that never has focus.
class SdlSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hint only works if it is set before the video subsystem starts.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // Where SDL cannot start, the test is skipped rather than failed.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    window_ = SDL_CreateWindow("input test", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    if (!window_) GTEST_SKIP() << SDL_GetError();
  }
  void TearDown() override {
    // The window is destroyed before the subsystem it belongs to is shut down.
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window_ = nullptr;
};

TEST_F(SdlSourceTest, WindowEventsBecomeWindowMessages) {
  CSdlInputSource source(window_);
  RecordingSink sink;
  Uint32 id = SDL_GetWindowID(window_);

  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = id;
  event.wheel.y = 1;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  source.handleEvent(event, sink);
  event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  source.handleEvent(event, sink);
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event.wheel.y = 0;  // horizontal only
  event.wheel.x = 1;
  source.handleEvent(event, sink);
  event.wheel.y = -1;
  event.wheel.windowID = id + 1;  // another window
  source.handleEvent(event, sink);
  // A normal direction with y=1 gives +120, and flipped turns it into -120. A horizontal-only
  // event and an event for another window give nothing, so two messages arrive from four events.
  EXPECT_EQ(sink.wheel, (std::vector<int32_t>{120, -120}));

  event = SDL_Event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = id;
  source.handleEvent(event, sink);
  EXPECT_EQ(sink.moves, 1);

  event = SDL_Event{};
  event.type = SDL_TEXTEDITING;
  SDL_strlcpy(event.edit.text, "かな", sizeof(event.edit.text));
  event.edit.start = 1;
  source.handleEvent(event, sink);
  EXPECT_EQ(source.composition(), "かな");
  // start in the editing event becomes the caret position in the composition.
  EXPECT_EQ(source.compositionCaret(), 1);

  event = SDL_Event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, "かな", sizeof(event.text.text));
  source.handleEvent(event, sink);
  EXPECT_EQ(source.takeTypedText(), "かな");
  EXPECT_EQ(source.takeTypedText(), "");
  EXPECT_EQ(source.composition(), "");  // the result ended the composition

  int32_t width = 0;
  int32_t height = 0;
  source.getClientSize(width, height);
  // The client size is the size the window was created with.
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
}

// A press and its release pumped between two frames (a touchpad tap) still
// reads as down once.
TEST_F(SdlSourceTest, ShortPressesLastUntilTheNextRead) {
  CSdlInputSource source(window_);
  RecordingSink sink;
  Uint32 id = SDL_GetWindowID(window_);
  auto key = [&](SDL_Scancode scancode, SDL_Keycode sym, Uint8 repeat) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = id;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    source.handleEvent(event, sink);
  };
  auto button = [&](Uint8 which, Uint32 mouse) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = id;
    event.button.button = which;
    event.button.which = mouse;
    source.handleEvent(event, sink);
  };
  key(SDL_SCANCODE_Q, 'a', 0);  // AZERTY A
  key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0);
  key(SDL_SCANCODE_B, 'b', 1);  // auto-repeat: not a new press
  key(SDL_SCANCODE_KP_HEXADECIMAL, SDLK_KP_HEXADECIMAL, 0);
  button(SDL_BUTTON_RIGHT, 0);
  button(SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);  // touch goes its own way

  auto pressed = [&] {
    std::array<bool, 256> down{};
    source.readKeys(down);
    std::vector<int> result;
    for (int vk = 0; vk < 256; ++vk) {
      if (down[vk]) result.push_back(vk);
    }
    return result;
  };
  // The right button gives 2. 'a' gives 0x41, going by the key symbol and not the scancode. Right
  // Ctrl gives both 0x11 and 0xA3, the Windows virtual-key codes for Control and right Control.
  // The repeat, the hexadecimal keypad key and the touch click add nothing.
  EXPECT_EQ(pressed(), (std::vector<int>{2, 0x11, 0x41, 0xA3}));
  // A latched press is reported by one read and then cleared, since no key is actually held on the
  // dummy window.
  EXPECT_EQ(pressed(), std::vector<int>{});
}

TEST_F(SdlSourceTest, ReadsWithoutKeysOrFocus) {
  auto source = std::make_shared<CSdlInputSource>(window_);
  std::array<bool, 256> down{};
  down[65] = true;
  source->readKeys(down);
  // readKeys overwrites every entry, so the 65 set before the call is cleared and not left as it
  // was.
  for (int vk = 0; vk < 256; ++vk) EXPECT_FALSE(down[vk]) << vk;

  CVelkoraInput input(source);
  input.update(1000);
  // Whether the dummy window has focus is not fixed, so the (-1, -1) point is checked only when it
  // does not.
  if (!source->isForeground()) {
    EXPECT_EQ(input.getClientPoint(), (TInputPoint<int32_t>{-1, -1}));
  }
  source->setCursorVisible(false);
  source->setCursorVisible(true);

  // A source made with no window reports no focus and a cursor at -1, and warpCursor on it has to
  // return without acting on a window.
  CSdlInputSource windowless(nullptr);
  EXPECT_FALSE(windowless.isForeground());
  int32_t x = 0;
  int32_t y = 0;
  windowless.getCursorPosition(x, y);
  EXPECT_EQ(x, -1);
  windowless.warpCursor(1, 1);
}

}  // namespace
}  // namespace velkora

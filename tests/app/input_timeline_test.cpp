// Parsing input timelines.
#include <gtest/gtest.h>

#include "app/input_timeline.h"

namespace velkora {
namespace {

TEST(InputTimelineTest, ExpandsClicksAndKeysAndKeepsOrder) {
  CInputTimeline timeline;
  std::string error;
  // Each line is a frame number, a command and its arguments; '#' starts a comment and blank lines
  // are skipped. parse returns false on success and fills error otherwise.
  ASSERT_FALSE(timeline.parse("# a comment\n"
                              "\n"
                              "5 click 100 200   # press and release\n"
                              "6 keydown 13\n"
                              "6 text こんにちは world\n"
                              "8 key 65\n"
                              "9 wheel down\n"
                              "10 shot out/a.png\n"
                              "12 close\n",
                              error))
      << error;
  // The click on frame 5 becomes a move to its point followed by a press, and its release lands on
  // frame 6.
  const auto& five = timeline.eventsAt(5);
  ASSERT_EQ(five.size(), 2u);
  EXPECT_EQ(five[0].kind, TimelineEvent::Move);
  EXPECT_EQ(five[0].x, 100);
  EXPECT_EQ(five[1].kind, TimelineEvent::Down);
  const auto& six = timeline.eventsAt(6);
  ASSERT_EQ(six.size(), 3u);
  EXPECT_EQ(six[0].kind, TimelineEvent::Up);  // the click's release comes first
  EXPECT_EQ(six[1].kind, TimelineEvent::KeyDown);
  EXPECT_EQ(six[2].text, "こんにちは world");
  // key 65 on frame 8 gives a press there and a release on frame 9, ahead of that frame's wheel
  // event, whose downward direction is code -1.
  EXPECT_EQ(timeline.eventsAt(9)[0].kind, TimelineEvent::KeyUp);
  EXPECT_EQ(timeline.eventsAt(9)[1].code, -1);
  EXPECT_EQ(timeline.eventsAt(10)[0].text, "out/a.png");
  EXPECT_TRUE(timeline.eventsAt(7).empty());
  EXPECT_EQ(timeline.lastFrame(), 12);
}

TEST(InputTimelineTest, RejectsBadLines) {
  // Rejected cases: a missing frame number, an unknown command, wrong arguments and a key code of
  // 300. Also rejected: a frame earlier than the previous line's, an unknown wheel direction, a
  // move with one coordinate, a shot without a path, a negative frame, and a click on the largest
  // int64 frame, whose release would fall one frame past it.
  const char* bad[] = {"click 1 2\n", "5 jump\n", "5 down 3\n", "5 key 300\n", "6 quit\n5 quit\n",
                       "5 wheel sideways\n", "5 move 1\n", "5 shot\n", "-1 quit\n",
                       "9223372036854775807 click 1 1\n"};
  for (const char* text : bad) {
    CInputTimeline timeline;
    std::string error;
    EXPECT_TRUE(timeline.parse(text, error)) << text;
    // rfind at position 0 tests for a prefix: every error starts with "line ".
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
}

// compose takes its last token as the caret, stored in x, and everything before it as the text,
// spaces included.
TEST(InputTimelineTest, ComposeTakesTheTextAndTheCaret) {
  struct Case {
    const char* line;
    const char* text;
    int caret;
  };
  const Case cases[] = {
      {"3 compose かんじ 2\n", "かんじ", 2},
      {"3 compose two words 0\n", "two words", 0},
      {"3 compose 0\n", "", 0},  // empty text ends the composition
  };
  for (const Case& c : cases) {
    CInputTimeline timeline;
    std::string error;
    ASSERT_FALSE(timeline.parse(c.line, error)) << error;
    const auto& at = timeline.eventsAt(3);
    ASSERT_EQ(at.size(), 1u) << c.line;
    EXPECT_EQ(at[0].kind, TimelineEvent::Compose);
    EXPECT_EQ(at[0].text, c.text);
    EXPECT_EQ(at[0].x, c.caret);
  }
  // Rejected: no arguments, a last token that is not a number, and a negative caret.
  for (const char* bad : {"3 compose\n", "3 compose abc\n", "3 compose abc -1\n"}) {
    CInputTimeline timeline;
    std::string error;
    EXPECT_TRUE(timeline.parse(bad, error)) << bad;
  }
}

}  // namespace
}  // namespace velkora

// TTween timing: delay, start at the first update, loops, yoyo, loop delay,
// stop and finish, completion, and the value conversions of the two types.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "display/easing.h"
#include "display/tween.h"

namespace velkora {
namespace {

// What a tween did: every value it applied and how often it completed.
template <typename T>
struct Probe {
  std::vector<T> values;
  int completions = 0;

  std::unique_ptr<TTween<T>> make(double from, double to, unsigned int duration) {
    return std::make_unique<TTween<T>>(
        from, to, duration, [this](T v) { values.push_back(v); }, [this] { ++completions; });
  }
  // -12345 marks "nothing applied yet", a value none of these tests expect.
  T last() const { return values.empty() ? T(-12345) : values.back(); }
};

// One update: the clock reading to pass, the value expected as the last one applied, and the
// result update() should return.
struct Step {
  unsigned int now;
  float value;
  bool finished;
};

// Runs the steps in order, checking the value applied and the result of each.
void play(TTween<float>& tween, Probe<float>& probe, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const size_t before = probe.values.size();
    EXPECT_EQ(tween.update(step.now), step.finished) << "at " << step.now;
    // Each step must apply a value, so the value check never reads one left over from an earlier
    // step.
    ASSERT_GT(probe.values.size(), before) << "no value applied at " << step.now;
    EXPECT_FLOAT_EQ(probe.last(), step.value) << "at " << step.now;
  }
}

// The delay counts from the first update, not from creation: 10000 + 500 starts the run at 10500
// and ends it at 11500. While waiting, the start value 0 is applied. At 11000 the run is half
// done, giving 50.
TEST(TweenTest, DelayCountsFromTheFirstUpdate) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 1000);
  tween->setDelay(500);
  EXPECT_EQ(tween->startTime(), 0u);
  play(*tween, probe,
       {{10000, 0, false}, {10400, 0, false}, {10500, 0, false}, {11000, 50, false}, {11500, 100, true}});
  EXPECT_EQ(tween->startTime(), 10500u);
  EXPECT_EQ(tween->endTime(), 11500u);
  EXPECT_EQ(probe.completions, 1);
  // Finished: nothing more is applied and the completion does not run again.
  EXPECT_TRUE(tween->update(12000));
  EXPECT_EQ(probe.values.size(), 5u);
  EXPECT_EQ(probe.completions, 1);
}

TEST(TweenTest, EasingShapesTheRun) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 1000);
  // With kEaseInQuad, 500 of 1000 ms gives 0.5² = 0.25, so 25; 900 ms gives 0.81, so 81.
  tween->setEase(kEaseInQuad);
  play(*tween, probe, {{0, 0, false}, {500, 25, false}, {900, 81, false}, {1000, 100, true}});
}

// A first update at clock 0 must count as a real start. Otherwise 50 would not give 50 and 100
// would not end the tween.
TEST(TweenTest, ClockReadingZeroAtTheFirstUpdateDoesNotRestartIt) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 100);
  play(*tween, probe, {{0, 0, false}, {50, 50, false}, {100, 100, true}});
}

// With zero duration, the end value 7 is applied and the tween ends at the first update. With a
// 200 ms delay, it applies the start value 3 until 5200.
TEST(TweenTest, ZeroDurationEndsAtTheFirstUpdateAfterTheDelay) {
  Probe<float> probe;
  auto immediate = probe.make(3, 7, 0);
  play(*immediate, probe, {{5000, 7, true}});
  EXPECT_EQ(probe.completions, 1);

  Probe<float> delayed;
  auto later = delayed.make(3, 7, 0);
  later->setDelay(200);
  play(*later, delayed, {{5000, 3, false}, {5100, 3, false}, {5200, 7, true}});
  EXPECT_EQ(delayed.completions, 1);
}

TEST(TweenTest, LoopKeepsItsScheduleWhenLessThanARunLate) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The first run spans 10000–11000. At 500 late, the second run is counted from 11000: at 11500
  // it gives 50 and it ends at 12000. At 1500 late, more than a run has passed, so the second run
  // starts at 12500 and ends at 13500.
  const Case cases[] = {
      {"on time",
       {{10000, 0, false}, {11000, 0, false}, {11500, 50, false}, {12000, 100, true}}},
      // 500 ms late: the second run started at 11000 and is half way.
      {"500 late", {{10000, 0, false}, {11500, 50, false}, {12000, 100, true}}},
      // 1500 ms late: the second run starts now.
      {"1500 late", {{10000, 0, false}, {12500, 0, false}, {13000, 50, false}, {13500, 100, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe<float> probe;
    auto tween = probe.make(0, 100, 1000);
    tween->setLoopCount(1);
    play(*tween, probe, c.steps);
    EXPECT_EQ(probe.completions, 1);
    EXPECT_FALSE(tween->reversed());
  }
}

// The first run ends at 11000. The value waits at 0 until 11300, so 11800 is 500 ms into the
// second run, giving 50. The run ends at 12300, and the loop count has dropped to 0.
TEST(TweenTest, LoopDelayWaitsAtTheStartValue) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 1000);
  tween->setLoopCount(1);
  tween->setLoopDelay(300);
  play(*tween, probe,
       {{10000, 0, false}, {11000, 0, false}, {11200, 0, false}, {11800, 50, false}, {12300, 100, true}});
  EXPECT_EQ(tween->loopCount(), 0);
}

// With -1 loops, no update ever finishes the tween and the count stays -1. Stepping 17 ms at a
// time crosses the run ends at many offsets.
TEST(TweenTest, EndlessLoopNeverFinishes) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 100);
  tween->setLoopCount(-1);
  for (unsigned int now = 0; now < 100000; now += 17) ASSERT_FALSE(tween->update(now)) << now;
  EXPECT_EQ(tween->loopCount(), -1);
  EXPECT_EQ(probe.completions, 0);
}

// At the end of the first run, from and to swap and reversed() turns true. At 11250, a quarter
// into the way back, 100→0 gives 75.
TEST(TweenTest, YoyoOnceGoesThereAndBack) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 1000);
  tween->setYoyoCount(1);
  play(*tween, probe, {{10000, 0, false}, {10500, 50, false}, {11000, 100, false}});
  EXPECT_TRUE(tween->reversed());
  EXPECT_EQ(tween->yoyoCount(), 0);
  EXPECT_DOUBLE_EQ(tween->from(), 100);
  EXPECT_DOUBLE_EQ(tween->to(), 0);
  play(*tween, probe, {{11250, 75, false}, {11500, 50, false}, {12000, 0, true}});
  EXPECT_EQ(probe.completions, 1);
}

// Every 100 ms run end flips the direction. Odd runs end at 100, even runs at 0.
TEST(TweenTest, EndlessYoyoTogglesDirectionEachRun) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 100);
  tween->setYoyoCount(-1);
  ASSERT_FALSE(tween->update(0));
  for (int run = 1; run <= 50; ++run) {
    ASSERT_FALSE(tween->update(100u * run));
    EXPECT_EQ(tween->reversed(), run % 2 == 1) << run;
    EXPECT_FLOAT_EQ(probe.last(), run % 2 == 1 ? 100 : 0) << run;
  }
  EXPECT_EQ(tween->yoyoCount(), -1);
}

// The loop repeats 0→100 first: at 1000 it restarts at 0. Then the yoyo runs 100→0 over 2000–3000.
TEST(TweenTest, LoopsRunBeforeYoyoTurns) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 1000);
  tween->setLoopCount(1);
  tween->setYoyoCount(1);
  play(*tween, probe,
       {{0, 0, false}, {1000, 0, false}, {1500, 50, false}, {2000, 100, false}, {2500, 50, false},
        {3000, 0, true}});
}

TEST(TweenTest, FinishAppliesWhereTheRemainingTurnsWouldEnd) {
  struct Case {
    const char* what;
    int yoyo;
    unsigned int at;  // last update before finish
    float expected;
  };
  // finish() applies the value where the remaining turns would end, whatever run it is in. One
  // yoyo left ends back at 0; two end at 100; an endless yoyo gives 100 here. An update after that
  // returns true.
  const Case cases[] = {
      {"plain", 0, 500, 100},
      {"yoyo 1, first run", 1, 500, 0},
      {"yoyo 1, second run", 1, 1500, 0},
      {"yoyo 2, first run", 2, 500, 100},
      {"yoyo 2, second run", 2, 1500, 100},
      {"endless yoyo, first run", -1, 500, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe<float> probe;
    auto tween = probe.make(0, 100, 1000);
    tween->setYoyoCount(c.yoyo);
    tween->update(0);
    tween->update(c.at);
    tween->finish();
    EXPECT_FLOAT_EQ(probe.last(), c.expected);
    EXPECT_TRUE(tween->finished());
    EXPECT_EQ(probe.completions, 1);
    EXPECT_TRUE(tween->update(c.at + 1));
  }
}

// stop() keeps 30, the value at 300 ms. The update at 400 applies nothing, and the later finish()
// adds no value or completion: two values, no completion.
TEST(TweenTest, StopLeavesTheValueAndSkipsTheCompletion) {
  Probe<float> probe;
  auto tween = probe.make(0, 100, 1000);
  tween->update(0);
  tween->update(300);
  tween->stop();
  EXPECT_TRUE(tween->update(400));
  tween->finish();
  EXPECT_EQ(probe.values.size(), 2u);
  EXPECT_FLOAT_EQ(probe.last(), 30);
  EXPECT_EQ(probe.completions, 0);
}

TEST(TweenTest, CompletionRunsExactlyOnce) {
  {
    SCOPED_TRACE("natural end, then finish");
    Probe<float> probe;
    auto tween = probe.make(0, 1, 10);
    tween->update(0);
    tween->update(10);
    tween->finish();
    EXPECT_EQ(probe.completions, 1);
  }
  {
    SCOPED_TRACE("finish twice, then update");
    Probe<float> probe;
    auto tween = probe.make(0, 1, 10);
    // finish() before any update applies the end value once, and the later update adds nothing.
    tween->finish();
    tween->finish();
    tween->update(20);
    EXPECT_EQ(probe.completions, 1);
    EXPECT_EQ(probe.values.size(), 1u);
  }
  {
    SCOPED_TRACE("the completion finishes its own tween");
    int completions = 0;
    TTween<float> tween(0, 1, 10, nullptr);
    // A completion that calls finish() on its own tween must not run a second time.
    tween.setCompletion([&] {
      ++completions;
      tween.finish();
    });
    tween.update(0);
    EXPECT_TRUE(tween.update(10));
    EXPECT_EQ(completions, 1);
  }
  {
    SCOPED_TRACE("the setter finishes its own tween at the end");
    int completions = 0;
    std::vector<float> values;
    TTween<float> tween(0, 1, 10, nullptr, [&] { ++completions; });
    // The setter calls finish() when it sees the end value. The test expects three applied values
    // and a single completion.
    tween.setSetter([&](float v) {
      values.push_back(v);
      if (v == 1.0f) tween.finish();
    });
    tween.update(0);
    EXPECT_TRUE(tween.update(10));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(values.size(), 3u);
  }
}

TEST(TweenTest, IntTweensTruncateTowardZero) {
  struct Case {
    double from, to;
    unsigned int at;  // of 1000 ms
    int expected;
  };
  // Values are truncated toward zero: 5.5 gives 5, and -5.5 gives -5. 10→0 at 550 gives 4.5, so 4.
  // -5→5 at 250 gives -2.5, so -2. 0→1000 at 1 ms gives 1.
  const Case cases[] = {
      {0, 10, 550, 5},   {0, -10, 550, -5}, {0, 10, 999, 9},  {10, 0, 550, 4},
      {-5, 5, 250, -2},  {0, 1000, 1, 1},   {0, 1000, 0, 0},  {0, 10, 1000, 10},
  };
  for (const Case& c : cases) {
    Probe<int> probe;
    auto tween = probe.make(c.from, c.to, 1000);
    tween->update(0);
    tween->update(c.at);
    EXPECT_EQ(probe.last(), c.expected) << c.from << "->" << c.to << " at " << c.at;
  }
}

TEST(TweenTest, IntValuesBeyondTheIntRangeAreClamped) {
  // convert() clamps to the int range, and NaN gives 0.
  EXPECT_EQ(TTween<int>::convert(3e9), INT_MAX);
  EXPECT_EQ(TTween<int>::convert(-3e9), INT_MIN);
  EXPECT_EQ(TTween<int>::convert(2147483647.9), INT_MAX);
  EXPECT_EQ(TTween<int>::convert(-2147483648.9), INT_MIN);
  EXPECT_EQ(TTween<int>::convert(std::nan("")), 0);
  // Back overshoots past the end value: near INT_MAX that leaves the range.
  Probe<int> probe;
  auto tween = probe.make(0, INT_MAX, 1000);
  // kEaseOutBack overshoots the end value, so at 700 ms 0→INT_MAX goes past INT_MAX and is
  // clamped.
  tween->setEase(kEaseOutBack);
  tween->update(0);
  tween->update(700);
  EXPECT_EQ(probe.last(), INT_MAX);
}

TEST(TweenTest, FloatTweensRoundTheDoubleValueOnce) {
  Probe<float> probe;
  // 1 ms of 3 gives 1/3, computed in double and cast to float once, so it matches
  // static_cast<float>(1.0 / 3.0) exactly.
  auto tween = probe.make(0, 1, 3);
  tween->update(0);
  tween->update(1);
  EXPECT_EQ(probe.last(), static_cast<float>(1.0 / 3.0));
}

TEST(TweenTest, NewTweenHoldsTheDefaults) {
  TTween<float> tween(1, 2, 3, nullptr);
  // A new tween's ease, overshoot, period, delay, loop, yoyo and loop delay all read 0, and it is
  // neither reversed nor finished.
  EXPECT_EQ(tween.ease(), 0);
  EXPECT_EQ(tween.overshoot(), 0);
  EXPECT_EQ(tween.period(), 0);
  EXPECT_EQ(tween.delay(), 0u);
  EXPECT_EQ(tween.loopCount(), 0);
  EXPECT_EQ(tween.yoyoCount(), 0);
  EXPECT_EQ(tween.loopDelay(), 0);
  EXPECT_FALSE(tween.reversed());
  EXPECT_FALSE(tween.finished());
  // No setter and no completion: running it is harmless.
  tween.update(0);
  EXPECT_TRUE(tween.update(3));
}

}  // namespace
}  // namespace velkora

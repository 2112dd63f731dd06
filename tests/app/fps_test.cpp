// Frame pacing: keeping the rate, dropping drawing when behind, stalls and
// the unlimited mode.
#include <gtest/gtest.h>

#include <vector>

#include "app/fps.h"
#include "app/game_runner.h"

namespace velkora {
namespace {

// A clock the test moves; sleeping advances it.
struct FakeClock {
  uint32_t now = 5000;
  std::vector<uint32_t> sleeps;
};

TEST(FpsTest, PacesDropsDrawingAndRecovers) {
  FakeClock clock;
  CFps fps(60, [&] { return clock.now; }, [&](uint32_t ms) {
    clock.sleeps.push_back(ms);
    clock.now += ms;
  });
  EXPECT_FALSE(fps.tick());  // first frame
  EXPECT_EQ(fps.frameTime(), 5000u);

  // Work took 5 ms: sleep the rest of the 16.67 ms interval.
  clock.now += 5;
  EXPECT_FALSE(fps.tick());
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], 11u);
  EXPECT_EQ(fps.frameTime(), 5005u);  // the time at the start of the frame

  // Far behind: the update runs, drawing is skipped.
  clock.now += 40;
  EXPECT_TRUE(fps.tick());

  // A stall of a second or more restarts pacing without skipping.
  clock.now += 1500;
  EXPECT_FALSE(fps.tick());

  // Unlimited: never sleeps, never skips.
  fps.setUnlimited(true);
  const size_t sleepsBefore = clock.sleeps.size();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(fps.tick());
  EXPECT_EQ(clock.sleeps.size(), sleepsBefore);
}

TEST(FpsTest, FixedClockFramesNeverSkipDrawing) {
  int64_t frame = 0;
  CFps fps(60, [&] { return fixedClockTime(frame); }, [](uint32_t) { FAIL() << "no sleeping on the fixed clock"; });
  for (frame = 0; frame < 600; ++frame) EXPECT_FALSE(fps.tick()) << frame;
  EXPECT_EQ(fixedClockTime(0), 10000u);
  EXPECT_EQ(fixedClockTime(30), 10500u);
  EXPECT_EQ(fixedClockTime(1), 10016u);
}

}  // namespace
}  // namespace velkora

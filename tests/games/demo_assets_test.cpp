// The bundled demo's generated music, decoded as the engine plays it: the
// title intro runs into its loop and each loop wraps onto its own start
// without an audible step (a click). A join counts as smooth when the jump
// between its two samples is no larger than a step that the music itself
// makes somewhere inside, and small in absolute terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sound/sound_test_util.h"
#include "sound/vorbis.h"

namespace velkora {
namespace {

using test::openPlain;
using test::readAll;
using test::sample16;

const std::string kSound = std::string(VELKORA_SOURCE_DIR) + "/examples/demo/sound/";
constexpr int kChannels = 2;
// 2 % of full scale; the seams this guards against were 5 % to 19 %.
constexpr int kMaxJoinStep = 655;

// The largest jump between neighbouring frames in [from, to).
int largestStep(const std::string& pcm, size_t from, size_t to) {
  int largest = 0;
  for (size_t n = from + 1; n < to; ++n) {
    for (int ch = 0; ch < kChannels; ++ch) {
      largest = std::max(largest, std::abs(sample16(pcm, n * kChannels + ch) - sample16(pcm, (n - 1) * kChannels + ch)));
    }
  }
  return largest;
}

// The jump from frame `last` of one stream to frame `first` of another.
int joinStep(const std::string& a, size_t last, const std::string& b, size_t first) {
  int step = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    step = std::max(step, std::abs(sample16(b, first * kChannels + ch) - sample16(a, last * kChannels + ch)));
  }
  return step;
}

std::string decode(const std::string& file, uint32_t* introBytes = nullptr) {
  CVorbis vorbis;
  EXPECT_FALSE(vorbis.open(openPlain(kSound + file)));
  EXPECT_EQ(vorbis.channels(), kChannels);
  if (introBytes) *introBytes = vorbis.dataSize();
  return readAll(vorbis);
}

TEST(DemoAssetsTest, TheTitleIntroRunsIntoItsLoopWithoutAStep) {
  uint32_t introBytes = 0;
  const std::string played = decode("bgm_title_a.ogg", &introBytes);  // the intro, then the loop once
  const size_t join = introBytes / (2 * kChannels);
  ASSERT_GT(played.size(), introBytes);
  const int step = joinStep(played, join - 1, played, join);
  EXPECT_LE(step, kMaxJoinStep);
  EXPECT_LE(step, largestStep(played, 0, join)) << "the join jumps further than the intro ever does";
}

TEST(DemoAssetsTest, EveryLoopWrapsOntoItsStartWithoutAStep) {
  for (const char* file : {"bgm_title_b.ogg", "bgm_scene.ogg"}) {
    SCOPED_TRACE(file);
    const std::string loop = decode(file);
    const size_t frames = loop.size() / (2 * kChannels);
    ASSERT_GT(frames, 44100u);
    const int step = joinStep(loop, frames - 1, loop, 0);
    EXPECT_LE(step, kMaxJoinStep);
    EXPECT_LE(step, largestStep(loop, 0, frames)) << "the wrap jumps further than the loop ever does";
  }
}

}  // namespace
}  // namespace velkora

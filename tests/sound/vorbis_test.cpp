// CVorbis: stream properties and decoded content, memory preload, the
// intro/loop continuation, and damaged files.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/vorbis.h"
#include "sound_test_util.h"

namespace velkora {
namespace {

using test::MemoryFile;
using test::openPlain;
using test::readAll;
using test::soundData;

// Relative error of a decoded sine against the generator's exact one
// (tools/sound/make_test_sounds.py: the second channel a quarter period
// later).
double sineError(const std::string& pcm, int channels, double rate, double amplitude) {
  // Sums squared error and squared reference over every sample and returns the square root of
  // their ratio. If every sample were off by a hundredth of its reference, the result would be
  // 0.01. An empty decode leaves signal at 0, so the result is NaN and EXPECT_LT fails.
  double error = 0, signal = 0;
  // There are two bytes per 16-bit sample times the channel count; a trailing partial frame is
  // dropped.
  const size_t frames = pcm.size() / 2 / channels;
  for (size_t n = 0; n < frames; ++n) {
    for (int ch = 0; ch < channels; ++ch) {
      // This is a 441 Hz tone, so at 44100 Hz one period is 100 frames. Channel 1 is shifted by
      // pi/2. The phase runs on the continuous frame index n, so any break in the stream shows up
      // as error.
      const double phase = 2.0 * M_PI * 441.0 * n / rate + (ch == 1 ? M_PI / 2 : 0);
      // Rounded to a whole sample value, so exact integer output scores zero.
      const double want = std::round(amplitude * std::sin(phase));
      const double got = test::sample16(pcm, n * channels + ch);
      error += (got - want) * (got - want);
      signal += want * want;
    }
  }
  return std::sqrt(error / signal);
}

TEST(VorbisTest, DecodesStreams) {
  struct Case {
    const char* file;
    uint32_t rate;
    uint16_t channels;
    uint32_t frames;
    double amplitude;
  } cases[] = {
      {"tone_m22.ogg", 22050, 1, 11025, 10000},
      {"tone_s44.ogg", 44100, 2, 110250, 10000},
      {"solo_a.ogg", 44100, 2, 8800, 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CVorbis vorbis;
    ASSERT_FALSE(vorbis.open(openPlain(soundData(c.file))));
    EXPECT_EQ(vorbis.sampleRate(), c.rate);
    EXPECT_EQ(vorbis.channels(), c.channels);
    EXPECT_EQ(vorbis.bitsPerSample(), 16);
    // The data size is in bytes. For tone_s44 that is 110250 frames × 2 channels × 2 bytes =
    // 441000.
    EXPECT_EQ(vorbis.dataSize(), c.frames * c.channels * 2u);
    EXPECT_EQ(vorbis.continuationSize(), 0u) << "an _a file without its _b plays alone";
    // 3000 is not a multiple of the 4-byte stereo frame, so requests split frames.
    const std::string pcm = readAll(vorbis, 3000);
    ASSERT_EQ(pcm.size(), vorbis.dataSize());
    EXPECT_LT(sineError(pcm, c.channels, c.rate, c.amplitude), 0.05);
    char byte;
    // At the end a read returns 0, whereas a source that never opened returns -1.
    EXPECT_EQ(vorbis.read(&byte, 1), 0);

    vorbis.rewind();
    EXPECT_EQ(readAll(vorbis, 4096), pcm) << "rewind restarts the same stream";

    // Decoding from the in-memory copy gives the same samples.
    vorbis.preload();
    // An odd request size checks that reading from memory splits bytes the same way as streaming.
    EXPECT_EQ(readAll(vorbis, 777), pcm);
  }
}

// bgm_a finds bgm_b as its continuation, by the naming rule that WaveTest.ContinuationNames
// checks. bgm_b has no bgm_c, so it stands alone.
TEST(VorbisTest, IntroRunsIntoItsLoop) {
  CVorbis intro, loopOnly;
  ASSERT_FALSE(intro.open(openPlain(soundData("bgm_a.ogg"))));
  ASSERT_FALSE(loopOnly.open(openPlain(soundData("bgm_b.ogg"))));
  EXPECT_EQ(intro.dataSize(), 26500u * 4);
  ASSERT_EQ(intro.continuationSize(), 17600u * 4);
  EXPECT_EQ(loopOnly.continuationSize(), 0u);
  const std::string loop = readAll(loopOnly);

  // Reading the intro to its end yields the intro and then the whole loop: (26500 + 17600) frames
  // × 4 bytes.
  const std::string all = readAll(intro, 10000);
  ASSERT_EQ(all.size(), (26500u + 17600u) * 4);
  EXPECT_EQ(all.substr(26500 * 4), loop);
  // Because the reference phase runs straight through frame 26500, a loop starting out of phase
  // would push the error up.
  EXPECT_LT(sineError(all, 2, 44100, 12000), 0.05) << "no step at the join";

  intro.rewind();
  // Once reading has entered the loop, rewind goes back to the loop start and not to the intro.
  EXPECT_EQ(readAll(intro), loop) << "once in the loop, rewind restarts the loop";
}

TEST(VorbisTest, PreloadCoversTheContinuation) {
  CVorbis intro;
  ASSERT_FALSE(intro.open(openPlain(soundData("bgm_a.ogg"))));
  const std::string streamed = readAll(intro);
  // This reopens the same object to get a fresh stream, and preload then has to hold the intro and
  // the continuation both.
  ASSERT_FALSE(intro.open(openPlain(soundData("bgm_a.ogg"))));
  intro.preload();
  EXPECT_EQ(readAll(intro), streamed);
}

TEST(VorbisTest, RefusesWhatIsNotVorbis) {
  const std::string ogg = test::readFile(soundData("tone_m22.ogg"));
  const std::string wav = test::readFile(soundData("ramp_16m22.wav"));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a WAV file", wav},
      {"only the capture pattern", "OggS"},
      {"cut in the first page", ogg.substr(0, 40)},
      {"identification header only", ogg.substr(0, 58)},
      {"cut in the setup header", ogg.substr(0, 300)},
      {"text", std::string(5000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVorbis vorbis;
    // open returns true on failure. MemoryFile's clone opens nothing, so no continuation is
    // involved.
    EXPECT_TRUE(vorbis.open(std::make_shared<MemoryFile>(c.bytes)));
    char buffer[64];
    EXPECT_EQ(vorbis.read(buffer, sizeof buffer), -1) << "not open";
  }
  CVorbis vorbis;
  // A null file is refused as well.
  EXPECT_TRUE(vorbis.open(nullptr));
}

// Damaged files either refuse to open or decode something and end; the
// decoder never reads out of bounds (the sanitizer build checks) nor hangs.
TEST(VorbisTest, DamagedFilesEndCleanly) {
  const std::string ogg = test::readFile(soundData("tone_s44.ogg"));
  ASSERT_GT(ogg.size(), 5000u);
  size_t opened = 0;
  // Returns npos when open fails and the decoded byte count otherwise. readAll stops at 4 MiB, so
  // reaching the cap means the decode did not end.
  auto decode = [&](const std::string& bytes) {
    CVorbis vorbis;
    if (vorbis.open(std::make_shared<MemoryFile>(bytes))) return std::string::npos;
    ++opened;
    const std::string pcm = readAll(vorbis, 8192, 4u << 20);
    EXPECT_LT(pcm.size(), 4u << 20) << "decoding must end";
    return pcm.size();
  };
  const size_t full = decode(ogg);
  // 110250 stereo 16-bit frames make 441000 bytes, the same as in DecodesStreams.
  ASSERT_EQ(full, 110250u * 4);

  // Cutting at each quarter and one byte short of the end: a cut file that still opens must yield
  // fewer bytes than the full file.
  for (size_t cut : {ogg.size() / 4, ogg.size() / 2, ogg.size() * 3 / 4, ogg.size() - 1}) {
    const size_t got = decode(ogg.substr(0, cut));
    if (got != std::string::npos) {
      EXPECT_LT(got, full) << "cut at " << cut;
    }
  }

  // A fixed seed makes the same damage on every run, so a failure can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 200; ++round) {
    std::string bytes = ogg;
    // The number of damaged bytes cycles from 1 to 8 as the rounds go on.
    const int flips = 1 + round % 8;
    // Each flip calls next() twice, once for the position and once for the mask. The mask runs
    // from 1 to 255 and is never 0, although two flips can hit the same byte.
    for (int i = 0; i < flips; ++i) bytes[next() % bytes.size()] ^= static_cast<char>(1 + next() % 255);
    decode(bytes);
  }
  // The count includes the full decode and any cut files that opened.
  EXPECT_GT(opened, 20u) << "damage outside the headers still opens, so reading gets exercised";
}

}  // namespace
}  // namespace velkora

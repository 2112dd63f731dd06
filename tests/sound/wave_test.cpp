// CWave: the PCM layouts it accepts, the headers it refuses, files that end
// early, and the intro/loop continuation.
#include <gtest/gtest.h>

#include "sound/wave.h"
#include "sound_test_util.h"

namespace velkora {
namespace {

using test::makeWave;
using test::openPlain;
using test::readAll;
using test::soundData;
using test::TempDir;
using test::WaveLayout;
using test::writeFile;

// Covers each mix of 8 or 16 bits, mono or stereo, and 22050 or 44100 Hz.
TEST(WaveTest, DecodesEveryLayout) {
  struct Case {
    const char* file;
    uint16_t bits;
    uint16_t channels;
    uint32_t rate;
  } cases[] = {
      {"ramp_8m22.wav", 8, 1, 22050},  {"ramp_8m44.wav", 8, 1, 44100},  {"ramp_8s22.wav", 8, 2, 22050},
      {"ramp_8s44.wav", 8, 2, 44100},  {"ramp_16m22.wav", 16, 1, 22050}, {"ramp_16m44.wav", 16, 1, 44100},
      {"ramp_16s22.wav", 16, 2, 22050}, {"ramp_16s44.wav", 16, 2, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CWave wave;
    ASSERT_FALSE(wave.open(openPlain(soundData(c.file))));
    EXPECT_EQ(wave.bitsPerSample(), c.bits);
    EXPECT_EQ(wave.channels(), c.channels);
    EXPECT_EQ(wave.sampleRate(), c.rate);
    // Each ramp file holds a tenth of a second. For ramp_16s22 that is 2205 frames × 2 channels ×
    // 2 bytes = 8820 bytes.
    const uint32_t frames = c.rate / 10;
    EXPECT_EQ(wave.dataSize(), frames * c.channels * c.bits / 8);
    EXPECT_EQ(wave.continuationSize(), 0u);

    // Odd-sized requests must not lose or repeat bytes.
    const std::string pcm = readAll(wave, 999);
    ASSERT_EQ(pcm.size(), wave.dataSize());
    for (uint32_t n = 0; n < frames; ++n) {
      for (int ch = 0; ch < c.channels; ++ch) {
        const size_t i = n * c.channels + ch;
        // 8-bit samples are unsigned, so they are read through uint8_t (200 stays 200, not -56).
        // 16-bit samples are little-endian.
        const int got = c.bits == 8 ? static_cast<uint8_t>(pcm[i]) : test::sample16(pcm, i);
        // The second channel mirrors the first: 256 - value for 8-bit samples, and the negated
        // value for 16-bit ones.
        const int want = c.bits == 8 ? test::ramp8(n, ch) : test::ramp16(n, ch);
        ASSERT_EQ(got, want) << "frame " << n << " channel " << ch;
      }
    }
    char tail[4];
    // A read at the end returns 0 without failing.
    EXPECT_EQ(wave.read(tail, 4), 0) << "at the end";
    wave.rewind();
    EXPECT_EQ(readAll(wave), pcm);
  }
}

// JUNK comes before "fmt ", and LIST and fact come between "fmt " and "data". Only the data bytes
// may come out.
TEST(WaveTest, SkipsUnknownChunks) {
  TempDir dir;
  WaveLayout layout;
  layout.before = test::chunk("JUNK", std::string(10, 'j'));
  layout.between = test::chunk("LIST", "INFOabcd") + test::chunk("fact", std::string(4, '\0'));
  // Four samples in the default stereo layout make two frames, or 8 bytes.
  layout.data = test::pcm16({1, -1, 2, -2});
  writeFile(dir.file("a.wav"), makeWave(layout));
  CWave wave;
  ASSERT_FALSE(wave.open(openPlain(dir.file("a.wav"))));
  EXPECT_EQ(readAll(wave), layout.data);

  // A fmt chunk longer than 16 bytes (WAVEFORMATEX with cbSize) is skipped
  // by its stated size.
  std::string fmt;
  // The fmt body is: tag 1, mono, 8000 Hz, 16000 bytes per second, align 2, 16 bits, then a cbSize
  // of 0. That makes 18 bytes in all.
  test::putLe(fmt, 1, 2);
  test::putLe(fmt, 1, 2);
  test::putLe(fmt, 8000, 4);
  test::putLe(fmt, 16000, 4);
  test::putLe(fmt, 2, 2);
  test::putLe(fmt, 16, 2);
  test::putLe(fmt, 0, 2);
  // The file is built by hand because makeWave always writes a 16-byte fmt body.
  std::string body = "WAVE" + test::chunk("fmt ", fmt) + test::chunk("data", test::pcm16({7, 8}));
  std::string file = "RIFF";
  test::putLe(file, body.size(), 4);
  writeFile(dir.file("b.wav"), file + body);
  CWave extended;
  ASSERT_FALSE(extended.open(openPlain(dir.file("b.wav"))));
  EXPECT_EQ(extended.sampleRate(), 8000u);
  EXPECT_EQ(readAll(extended), test::pcm16({7, 8}));
}

TEST(WaveTest, RefusesWhatItCannotPlay) {
  auto with = [](auto change) {
    WaveLayout layout;
    layout.data = test::pcm16({1, 2, 3, 4});
    change(layout);
    return makeWave(layout);
  };
  // good is 16-bit stereo at 44100 Hz with 8 data bytes. RIFF and WAVE take 12 bytes and the fmt
  // chunk 24, so "data" starts at offset 36. That makes the 36-byte cut end before the data chunk,
  // the 30-byte cut fall inside fmt, and the 40-byte cut fall inside the data header. A consistent
  // block align is 4 and a consistent byte rate is 176400, so the values 2 and 44100 in the cases
  // contradict the header.
  const std::string good = with([](WaveLayout&) {});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"IEEE float", with([](WaveLayout& s) { s.formatTag = 3; s.bits = 32; })},
      {"extensible", with([](WaveLayout& s) { s.formatTag = 0xFFFE; })},
      {"three channels", with([](WaveLayout& s) { s.channels = 3; })},
      {"no channels", with([](WaveLayout& s) { s.channels = 0; })},
      {"block align", with([](WaveLayout& s) { s.blockAlign = 2; })},
      {"byte rate", with([](WaveLayout& s) { s.bytesPerSecond = 44100; })},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
      {"no data chunk", good.substr(0, 36)},
      {"cut in the fmt chunk", good.substr(0, 30)},
      {"cut in the data header", good.substr(0, 40)},
      {"empty", ""},
      {"header only", "RIFF"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir.file("x.wav"), c.bytes);
    CWave wave;
    // open returns true on failure.
    EXPECT_TRUE(wave.open(openPlain(dir.file("x.wav"))));
    char buffer[16];
    // A refused CWave reads 0 bytes, unlike CVorbis, which returns -1.
    EXPECT_EQ(wave.read(buffer, sizeof buffer), 0) << "a refused source reads nothing";
  }
  CWave wave;
  // A null file is refused as well.
  EXPECT_TRUE(wave.open(nullptr));
}

// 1000 samples of value 300 give 2000 data bytes, and the whole file is 44 + 2000 = 2044 bytes.
// Cutting off 1001 bytes leaves 999 data bytes, an odd count.
TEST(WaveTest, FileCutInsideTheDataEndsEarly) {
  TempDir dir;
  WaveLayout layout;
  layout.data = test::pcm16(std::vector<int>(1000, 300));
  const std::string whole = makeWave(layout);
  writeFile(dir.file("cut.wav"), whole.substr(0, whole.size() - 1001));  // half a sample too
  CWave wave;
  ASSERT_FALSE(wave.open(openPlain(dir.file("cut.wav"))));
  EXPECT_EQ(wave.dataSize(), 2000u) << "the header's claim";
  // The final lone byte of the half sample is returned too, so 999 bytes come out and not 998.
  EXPECT_EQ(readAll(wave).size(), 999u);
  // After the end, a second readAll stays at the end, because nothing rewinds.
  EXPECT_EQ(readAll(wave).size(), 0u);

  // A data size far beyond the file (and beyond 2 GiB) is no different.
  layout.dataSizeField = 0xFFFFFFF0;
  writeFile(dir.file("huge.wav"), makeWave(layout));
  CWave huge;
  ASSERT_FALSE(huge.open(openPlain(dir.file("huge.wav"))));
  // Only the 2000 bytes actually in the file come out.
  EXPECT_EQ(readAll(huge).size(), 2000u);
}

// seam_a continues into seam_b: 11025 intro frames and 8000 loop frames of 4 bytes each.
TEST(WaveTest, IntroRunsIntoItsLoopAndRewindStaysInTheLoop) {
  CWave wave;
  ASSERT_FALSE(wave.open(openPlain(soundData("seam_a.wav"))));
  EXPECT_EQ(wave.dataSize(), 11025u * 4);
  ASSERT_EQ(wave.continuationSize(), 8000u * 4);

  // One read across the join: intro and loop continue the ramp.
  std::vector<char> buffer((11025 + 8000) * 4 + 100);
  // The buffer is 100 bytes larger than needed, yet one read returns exactly 19025 × 4 = 76100
  // bytes, crossing the join.
  ASSERT_EQ(wave.read(buffer.data(), static_cast<int>(buffer.size())), (11025 + 8000) * 4);
  const std::string pcm(buffer.data(), (11025 + 8000) * 4);
  // The left channel must keep following ramp16 with a single index through the join, so the loop
  // starts at ramp index 11025.
  for (int64_t n = 0; n < 11025 + 8000; ++n) ASSERT_EQ(test::sample16(pcm, 2 * n), test::ramp16(n, 0)) << n;

  // Rewinding after the join restarts the loop and not the intro.
  wave.rewind();
  const std::string loop = readAll(wave);
  ASSERT_EQ(loop.size(), 8000u * 4);
  EXPECT_EQ(loop, pcm.substr(11025 * 4));
}

// By these cases, "_a" right before a single extension becomes "_b", and the extension's case is
// kept. An uppercase "_A", "_a" inside a directory, an existing "_b" and a double extension all
// give an empty name. "x_a" with no extension gives "x_b.".
TEST(WaveTest, ContinuationNames) {
  struct Case {
    const char* name;
    const char* continuation;
  } cases[] = {
      {"bgm01_a.ogg", "bgm01_b.ogg"},   {"bgm\\x_a.wav", "bgm\\x_b.wav"}, {"a.b/x_a.OGG", "a.b/x_b.OGG"},
      {"_a.ogg", "_b.ogg"},             {"a.ogg", ""},                     {"x_b.ogg", ""},
      {"x_A.ogg", ""},                  {"dir_a\\x.ogg", ""},              {"x_a", "x_b."},
      {"x_a.tar.ogg", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(soundContinuationName(c.name), c.continuation) << c.name;
  // A dot inside a directory part, after either kind of separator, is not an extension. A trailing
  // dot gives an empty one, and "Ogg" keeps its case.
  EXPECT_EQ(soundFileExtension("a\\b.c\\se01"), "");
  EXPECT_EQ(soundFileExtension("a/b.c/se01"), "");
  EXPECT_EQ(soundFileExtension("se01.Ogg"), "Ogg");
  EXPECT_EQ(soundFileExtension("se01."), "");
}

}  // namespace
}  // namespace velkora

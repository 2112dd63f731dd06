// The null audio device's clock-driven rendering, the WAV writer, and the
// headless output with capture (what --audio-out records).
#include <gtest/gtest.h>

#include "sound/sound_output.h"
#include "sound/wave.h"
#include "sound/wave_writer.h"
#include "sound_test_util.h"

namespace velkora {
namespace {

TEST(NullAudioDeviceTest, RendersExactlyTheFramesTheClockAdvanced) {
  size_t frames = 0;
  auto device = platform::openNullAudioDevice(44100, [&](int16_t* out, size_t n) {
    out[0] = out[2 * n - 1] = 0;  // the buffer holds 2 * n samples
    frames += n;
  });
  EXPECT_TRUE(device->isNull());
  EXPECT_EQ(device->sampleRate(), 44100u);
  device->advance(10000);
  EXPECT_EQ(frames, 0u) << "the first call only sets the start";

  // The fixed clock's frame times: floor(10000 + n * 1000 / 60). Over 100 s
  // (which also crosses the minute rebase) no frame is lost or added.
  for (int n = 1; n <= 6000; ++n) {
    device->advance(10000 + static_cast<uint32_t>(n * 1000 / 60));
    if (n == 60) {
      EXPECT_EQ(frames, 44100u);
    }
  }
  EXPECT_EQ(frames, 100u * 44100);

  device->advance(10000 + 99000);
  EXPECT_EQ(frames, 100u * 44100) << "a clock going back renders nothing";
  device->advance(10000 + 100000 + 3600000);
  EXPECT_EQ(frames, 100u * 44100) << "an hour's jump restarts the count instead";
  device->advance(10000 + 100000 + 3601000);
  EXPECT_EQ(frames, 101u * 44100);

  size_t wrapped = 0;
  auto wrap = platform::openNullAudioDevice(44100, [&](int16_t*, size_t n) { wrapped += n; });
  wrap->advance(0xFFFFFF00u);
  wrap->advance(0x00000100u);  // 512 ms later, across the 32-bit wrap
  EXPECT_EQ(wrapped, 512u * 441 / 10);
}

TEST(WaveWriterTest, WritesAPlayableStereoFile) {
  test::TempDir dir;
  CWaveWriter writer;
  EXPECT_TRUE(writer.open(dir.file("no/such/folder/x.wav"), 44100));
  ASSERT_FALSE(writer.open(dir.file("out.wav"), 22050));
  std::vector<int16_t> samples;
  for (int i = 0; i < 1000; ++i) {
    samples.push_back(static_cast<int16_t>(i * 30 - 15000));
    samples.push_back(static_cast<int16_t>(-i));
  }
  ASSERT_FALSE(writer.write(samples.data(), 400));
  ASSERT_FALSE(writer.write(samples.data() + 800, 100));
  EXPECT_EQ(writer.framesWritten(), 500u);
  ASSERT_FALSE(writer.close());
  EXPECT_TRUE(writer.write(samples.data(), 1)) << "closed";

  CWave wave;
  ASSERT_FALSE(wave.open(test::openPlain(dir.file("out.wav"))));
  EXPECT_EQ(wave.sampleRate(), 22050u);
  EXPECT_EQ(wave.channels(), 2);
  EXPECT_EQ(wave.bitsPerSample(), 16);
  EXPECT_EQ(wave.dataSize(), 2000u);
  const std::string pcm = test::readAll(wave);
  ASSERT_EQ(pcm.size(), 2000u);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(test::sample16(pcm, i), samples[i]) << i;
  EXPECT_EQ(test::readFile(dir.file("out.wav")).size(), 44u + 2000u);
}

// What the headless runner's --audio-out records: every mixed frame from
// the start of the capture, at the clock's pace.
TEST(SoundOutputTest, HeadlessCaptureRecordsTheMix) {
  test::TempDir dir;
  uint32_t now = 10000;
  {
    CSoundOutput output(true);
    EXPECT_TRUE(output.isNullDevice());
    EXPECT_EQ(output.deviceError(), "");
    auto players = std::make_shared<CSoundPlayerFactory>(output.mixer(), [&now] { return now; });
    auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CFileFactory>());
    loaders->add(std::make_shared<CVorbisLoader>());
    loaders->add(std::make_shared<CWaveLoader>());
    CSoundManager bgm(players, loaders);

    ASSERT_FALSE(output.startCapture(dir.file("run.wav")));
    output.advance(now);
    const int h = bgm.load(test::soundData("seam_a.wav"));
    ASSERT_NE(h, 0);
    bgm.play(h, 0, true);
    for (int frame = 1; frame <= 90; ++frame) {  // 1.5 s of the fixed clock
      now = 10000 + static_cast<uint32_t>(frame * 1000 / 60);
      output.advance(now);
      bgm.updateAll();
    }
    // The output's destructor completes the file.
  }
  CWave wave;
  ASSERT_FALSE(wave.open(test::openPlain(dir.file("run.wav"))));
  EXPECT_EQ(wave.sampleRate(), 44100u);
  EXPECT_EQ(wave.channels(), 2);
  const std::string pcm = test::readAll(wave);
  ASSERT_EQ(pcm.size(), 3u * 44100 / 2 * 4);
  for (size_t n = 0; n < pcm.size() / 4; ++n) {
    ASSERT_EQ(test::sample16(pcm, 2 * n), test::ramp16(static_cast<int64_t>(n), 0)) << n;
    ASSERT_EQ(test::sample16(pcm, 2 * n + 1), test::ramp16(static_cast<int64_t>(n), 1)) << n;
  }
}

}  // namespace
}  // namespace velkora

// The sound tags on an engine object: channels and music handles, what the
// tags record for saved games (and when they do not), and the volume pass.
// Tags run through executeTag; update() advances frames on a made-up clock
// (there is no boot script, so the script itself has ended at once).
#include <gtest/gtest.h>

#include "engine/engine_sound.h"
#include "engine/velkora.h"
#include "sound/sound_manager.h"
#include "support/test_support.h"

namespace velkora {
namespace {

class VelkoraSoundTest : public ::testing::Test {
 protected:
  void run(const std::string& name, CScriptBlock::Params params, bool restoring = false) {
    for (auto& param : params) {
      if (param.first == "file") param.second = test::testDataPath("sound/" + param.second);
    }
    engine.executeTag(CScriptBlock(name, std::move(params), 1), restoring);
  }
  // Advances the engine by frames of 1/60 s.
  void frames(int count) {
    for (int i = 0; i < count; ++i) engine.update(now += 17);
  }
  CEngineSound& sound() { return engine.sound(); }
  CRestorationRecords& records() { return engine.records(); }
  int volumeOf(CSoundManager& manager, int handle) {
    auto object = manager.sound(handle);
    return object ? object->player->getVolume() : -1;
  }

  CVelkora engine;
  uint32_t now = 10000;
};

TEST_F(VelkoraSoundTest, MusicHandlesAndCrossFades) {
  run("splay", {{"file", "dc_left.wav"}});
  const int first = sound().bgmHandle;
  ASSERT_NE(first, 0);
  EXPECT_EQ(sound().bgm->getState(first), 2) << "splay loops unless loop=0";

  run("sxfade", {{"file", "dc_right.wav"}, {"time", "1000"}});
  const int second = sound().bgmHandle;
  EXPECT_EQ(sound().bgmPreviousHandle, first);
  frames(3);
  EXPECT_TRUE(sound().bgm->contains(first)) << "still fading out";
  // A second cross-fade cuts the oldest music at once and fades the current.
  run("sxfade", {{"file", "dc_left.wav"}, {"time", "1000"}});
  EXPECT_FALSE(sound().bgm->contains(first));
  EXPECT_EQ(sound().bgmPreviousHandle, second);
  EXPECT_EQ(sound().bgm->size(), 2u);

  // splay stops both at once.
  run("splay", {{"file", "dc_left.wav"}, {"loop", "0"}});
  EXPECT_EQ(sound().bgm->size(), 1u);
  EXPECT_EQ(sound().bgmPreviousHandle, 0);
  EXPECT_EQ(sound().bgm->getState(sound().bgmHandle), 1);

  // sfade with a time and without gain fades to silence.
  run("sfade", {{"time", "100"}});
  frames(10);
  EXPECT_EQ(sound().bgm->getGain(sound().bgmHandle), 0);
  EXPECT_EQ(volumeOf(*sound().bgm, sound().bgmHandle), 0);

  // A failed load leaves no music; the cross-fade's old side still fades.
  const int faded = sound().bgmHandle;
  run("sxfade", {{"file", "nosuch.wav"}, {"time", "500"}});
  EXPECT_EQ(sound().bgmHandle, 0);
  EXPECT_EQ(sound().bgmPreviousHandle, faded);
  EXPECT_TRUE(sound().bgm->contains(faded));
}

TEST_F(VelkoraSoundTest, EffectChannels) {
  run("seplay", {{"id", "a"}, {"file", "dc_left.wav"}});
  const int a = sound().channel("a");
  ASSERT_NE(a, 0);
  EXPECT_EQ(sound().se->getState(a), 1) << "seplay plays once unless loop is given";
  run("seplay", {{"id", ""}, {"file", "dc_left.wav"}, {"loop", "1"}, {"gain", "400"}, {"pan", "-300"}});
  const int unnamed = sound().channel("");
  EXPECT_EQ(sound().se->getState(unnamed), 2) << "the empty id is a channel too";
  EXPECT_EQ(sound().se->getGain(unnamed), 400);
  EXPECT_EQ(sound().se->getPan(unnamed), -300);

  // A new sound on a channel ends the old one at once.
  run("seplay", {{"id", "a"}, {"file", "dc_right.wav"}});
  EXPECT_FALSE(sound().se->contains(a));
  EXPECT_NE(sound().channel("a"), a);

  // sestop with a time keeps the channel until its sound has stopped.
  run("sestop", {{"id", ""}, {"time", "100"}});
  frames(2);
  EXPECT_EQ(sound().seChannels.count(""), 1u);
  frames(8);
  EXPECT_EQ(sound().seChannels.count(""), 0u);

  // Tags on ids without channel do nothing.
  for (const char* tag : {"sestop", "sefade", "sepan", "sefadeout"}) run(tag, {{"id", "nosuch"}, {"time", "10"}});
  EXPECT_EQ(sound().seChannels.count("nosuch"), 0u);
}

TEST_F(VelkoraSoundTest, VolumeFactorsMultiplyInTheVolumePass) {
  engine.variables().setInteger("s.sevol", 500);
  engine.variables().setInteger("s.segain.fx", 500);
  run("seplay", {{"id", "fx"}, {"file", "dc_left.wav"}, {"loop", "1"}, {"gain", "500"}});
  const int fx = sound().channel("fx");
  frames(1);
  EXPECT_EQ(volumeOf(*sound().se, fx), 125);

  // s.segain changes reach a playing channel through the volume pass.
  engine.variables().setInteger("s.segain.fx", 1000);
  frames(1);
  EXPECT_EQ(volumeOf(*sound().se, fx), 250);

  // A fade goes on when the master changes mid-fade; the new master applies
  // from the next frame.
  run("sefade", {{"id", "fx"}, {"gain", "1000"}, {"time", "1000"}});
  frames(30);
  const int midFade = sound().se->getGain(fx);
  EXPECT_GT(midFade, 500);
  EXPECT_LT(midFade, 1000);
  engine.variables().setInteger("s.sevol", 1000);
  frames(1);
  const int gainNow = sound().se->getGain(fx);
  EXPECT_GT(gainNow, midFade);
  EXPECT_NEAR(volumeOf(*sound().se, fx), gainNow, 1);
  frames(40);
  EXPECT_EQ(volumeOf(*sound().se, fx), 1000);
}

TEST_F(VelkoraSoundTest, TagsRecordTheLoopingSoundsUnlessRestoring) {
  run("splay", {{"file", "dc_left.wav"}, {"gain", "800"}});
  EXPECT_TRUE(records().bgmRecorded);
  EXPECT_EQ(records().bgm.name(), "splay");
  run("sfade", {{"gain", "300"}, {"time", "10"}});
  run("span", {{"pan", "-100"}});
  EXPECT_EQ(records().bgm.get("gain"), "300") << "a restored music starts at the faded level";
  EXPECT_EQ(records().bgm.get("pan"), "-100");
  run("sstop", {});
  EXPECT_FALSE(records().bgmRecorded);
  run("sxfade", {{"file", "dc_right.wav"}, {"loop", "1"}});
  EXPECT_TRUE(records().bgmRecorded);
  EXPECT_EQ(records().bgm.name(), "sxfade");
  run("splay", {{"file", "dc_right.wav"}, {"loop", "0"}});
  EXPECT_FALSE(records().bgmRecorded);

  run("seplay", {{"id", "loop"}, {"file", "dc_left.wav"}, {"loop", "1"}});
  run("seplay", {{"id", "once"}, {"file", "dc_left.wav"}});
  run("sefade", {{"id", "loop"}, {"gain", "200"}});
  run("sepan", {{"id", "other"}, {"pan", "50"}});
  EXPECT_EQ(records().loopingSe["loop"].name(), "seplay");
  EXPECT_EQ(records().loopingSe["loop"].get("gain"), "200");
  EXPECT_EQ(records().loopingSe["once"].name(), "") << "a one-shot leaves an empty block";
  EXPECT_EQ(records().loopingSe["other"].get("pan"), "50") << "the entry is made when missing";
  run("sestop", {{"id", "loop"}});
  EXPECT_EQ(records().loopingSe.count("loop"), 0u);

  // Restoring plays but records nothing; a voice of a rebuilt page is not
  // spoken again.
  const CRestorationRecords before = records();
  run("splay", {{"file", "dc_left.wav"}, {"loop", "0"}}, true);
  run("seplay", {{"id", "again"}, {"file", "dc_left.wav"}, {"loop", "1"}}, true);
  run("voice", {{"id", "v"}, {"file", "dc_left.wav"}}, true);
  EXPECT_TRUE(records().bgm == before.bgm && records().loopingSe == before.loopingSe && records().pages.empty());
  EXPECT_NE(sound().channel("again"), 0);
  EXPECT_EQ(sound().channel("v"), 0);
  EXPECT_EQ(sound().bgm->getState(sound().bgmHandle), 1);
}

TEST_F(VelkoraSoundTest, VoiceTagsGoToThePageRecord) {
  run("voice", {{"id", "v"}, {"file", "dc_left.wav"}});
  run("/voice", {});
  EXPECT_NE(sound().channel("v"), 0);
  const std::vector<CScriptBlock>& page = records().pages[""];
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].name(), "voice");
  EXPECT_EQ(page[1].name(), "/voice");
}

TEST_F(VelkoraSoundTest, SkippingLeavesSkippableEffectsOutAndDebugSkipOnlyRecords) {
  run("seplay", {{"id", "a"}, {"file", "dc_left.wav"}, {"loop", "1"}});
  const int a = sound().channel("a");
  run("exec", {{"command", "skip"}, {"mode", "1"}});
  ASSERT_TRUE(engine.isCommandSkip());
  run("seplay", {{"id", "a"}, {"file", "dc_left.wav"}, {"skippable", "1"}, {"loop", "1"}});
  EXPECT_FALSE(sound().se->contains(a)) << "the old sound still ends";
  EXPECT_EQ(sound().se->size(), 0u);
  EXPECT_EQ(records().loopingSe["a"].get("skippable"), "") << "nothing recorded";
  run("seplay", {{"id", "b"}, {"file", "dc_left.wav"}, {"skippable", "0"}});
  EXPECT_NE(sound().channel("b"), 0) << "skippable=0 plays while skipping";
  run("exec", {{"command", "skip"}, {"mode", "0"}});

  engine.setDebugSkipTarget(1000);
  run("splay", {{"file", "dc_right.wav"}});
  run("seplay", {{"id", "c"}, {"file", "dc_left.wav"}, {"loop", "1"}});
  run("sestop", {{"id", "b"}});
  EXPECT_EQ(sound().bgmHandle, 0) << "nothing plays";
  EXPECT_EQ(sound().channel("c"), 0);
  EXPECT_NE(sound().channel("b"), 0) << "nothing stops";
  EXPECT_TRUE(records().bgmRecorded) << "but the tags record";
  EXPECT_EQ(records().loopingSe["c"].name(), "seplay");
  engine.setDebugSkipTarget(0);
}

}  // namespace
}  // namespace velkora

// Sound in the engine: the music and effect tags, the per-frame sound steps,
// waits on effects, sound-finish events and the sound query of the var tag.
//
// The tags are thin: the managers (sound/sound_manager.h) do the playing and
// fading. Besides acting, the tags keep the restoration records (the looping
// music and the looping effects) unless they run as part of a restore; while
// a debug skip runs they record but play, stop and fade nothing.
#include "engine/engine_sound.h"
#include "engine/velkora.h"
#include "sound/sound_manager.h"
#include "sound/sound_output.h"

namespace velkora {

namespace {

const char kFileError[] = "指定されたファイルは見つからないか、非対応形式です。";
const char kSeGainPrefix[] = "s.segain.";

// The tag's own gain and pan, each only when given.
void applyGainAndPan(CSoundManager& manager, int handle, const CScriptBlock& b) {
  if (b.has("gain")) manager.setGain(handle, CSoundManager::kTagGain, b.getInt("gain"), 0);
  if (b.has("pan")) manager.setPan(handle, b.getInt("pan"), 0);
}

}  // namespace

bool CVelkora::startAudioCapture(const std::string& path) { return sound_->output->startCapture(path); }

// ---------------------------------------------------------------------------
// Frame steps

void CVelkora::updateSound(uint32_t now) {
  // The output first: a null device mixes up to now, moving the play
  // cursors that the players' refills look at.
  sound_->output->advance(now);
  sound_->bgm->updateAll();
  sound_->se->updateAll();
}

void CVelkora::applySoundVolumes() {
  CEngineSound& s = *sound_;
  s.bgm->setMasterVolume(variables_.asInteger("s.bgmvol"));
  s.se->setMasterVolume(variables_.asInteger("s.sevol"));
  for (auto it = s.seChannels.begin(); it != s.seChannels.end();) {
    const int handle = it->second;
    if (!s.se->contains(handle) || s.se->getState(handle) == 0) {
      it = s.seChannels.erase(it);
      continue;
    }
    if (const CVariant* gain = variables_.find(kSeGainPrefix + it->first)) {
      const int value = gain->asInteger();
      if (value != s.se->getGain(handle, CSoundManager::kVariableGain)) {
        s.se->setGain(handle, CSoundManager::kVariableGain, value, 0);
      }
    }
    ++it;
  }
  // Fades go on silently while the avoid state hides the game.
  if (s.bgm->muted() != avoidMode_) s.bgm->setMute(avoidMode_);
  if (s.se->muted() != avoidMode_) s.se->setMute(avoidMode_);
}

// ---------------------------------------------------------------------------
// Music

void CVelkora::tagSPlay(const CScriptBlock& b, bool restoring) {
  const bool loop = b.get("loop") != "0";
  if (!restoring) {
    records_.bgmRecorded = loop;
    if (loop) records_.bgm = b;
  }
  if (isDebugSkipping()) return;
  CEngineSound& s = *sound_;
  s.bgm->stop(s.bgmHandle, 0);
  s.bgm->stop(s.bgmPreviousHandle, 0);
  s.bgmHandle = s.bgm->load(b.get("file"));
  s.bgmPreviousHandle = 0;
  if (s.bgmHandle == 0) {
    tagMessage(1, b, kFileError);
    return;
  }
  applyGainAndPan(*s.bgm, s.bgmHandle, b);
  s.bgm->play(s.bgmHandle, b.getInt("time"), loop);
}

void CVelkora::tagSStop(const CScriptBlock& b, bool restoring) {
  if (!restoring) records_.bgmRecorded = false;
  if (isDebugSkipping()) return;
  sound_->bgm->stop(sound_->bgmHandle, b.getInt("time"));
}

void CVelkora::tagSXFade(const CScriptBlock& b, bool restoring) {
  const bool loop = b.get("loop") != "0";
  if (!restoring) {
    records_.bgmRecorded = loop;
    if (loop) records_.bgm = b;
  }
  if (isDebugSkipping()) return;
  CEngineSound& s = *sound_;
  const int time = b.getInt("time");
  // Only two pieces of music sound at once: a cross-fade still running
  // loses its older side at once.
  s.bgm->stop(s.bgmPreviousHandle, 0);
  s.bgmPreviousHandle = s.bgmHandle;
  s.bgmHandle = s.bgm->load(b.get("file"));
  s.bgm->stop(s.bgmPreviousHandle, time);
  if (s.bgmHandle == 0) {
    tagMessage(1, b, kFileError);
    return;
  }
  applyGainAndPan(*s.bgm, s.bgmHandle, b);
  s.bgm->play(s.bgmHandle, time, loop);
}

void CVelkora::tagSFade(const CScriptBlock& b, bool restoring) {
  // A restored music starts at the level it was faded to.
  if (!restoring) records_.bgm.set("gain", b.get("gain"));
  if (isDebugSkipping()) return;
  sound_->bgm->setGain(sound_->bgmHandle, CSoundManager::kTagGain, b.getInt("gain"), b.getInt("time"));
}

void CVelkora::tagSPan(const CScriptBlock& b, bool restoring) {
  if (!restoring) records_.bgm.set("pan", b.get("pan"));
  if (isDebugSkipping()) return;
  sound_->bgm->setPan(sound_->bgmHandle, b.getInt("pan"), b.getInt("time"));
}

// ---------------------------------------------------------------------------
// Effects and voice

void CVelkora::tagSePlay(const CScriptBlock& b, bool restoring) {
  CEngineSound& s = *sound_;
  const std::string& id = b.get("id");
  const bool loop = b.has("loop") && b.get("loop") != "0";
  // A channel plays one sound: the old one ends at once.
  const auto channel = s.seChannels.find(id);
  if (channel != s.seChannels.end() && !isDebugSkipping()) s.se->stop(channel->second, 0);
  if (b.getInt("skippable") != 0 && (isSkipping() || isDebugSkipping())) return;
  if (!restoring) records_.loopingSe[id] = loop ? b : CScriptBlock();
  if (isDebugSkipping()) return;

  const int handle = s.se->load(b.get("file"));
  if (handle == 0) {
    tagMessage(1, b, kFileError);
    return;
  }
  s.seChannels[id] = handle;
  applyGainAndPan(*s.se, handle, b);
  if (const CVariant* gain = variables_.find(kSeGainPrefix + id)) {
    s.se->setGain(handle, CSoundManager::kVariableGain, gain->asInteger(), 0);
  }
  s.se->play(handle, b.getInt("time"), loop);
}

void CVelkora::tagSeStop(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  if (!restoring) records_.loopingSe.erase(id);
  if (isDebugSkipping()) return;
  // The channel stays mapped until the volume pass sees its sound stopped,
  // so a wait on it lasts as long as the fade.
  const auto channel = sound_->seChannels.find(id);
  if (channel != sound_->seChannels.end()) sound_->se->stop(channel->second, b.getInt("time"));
}

void CVelkora::tagSeFade(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  if (!restoring) records_.loopingSe[id].set("gain", b.get("gain"));
  if (isDebugSkipping()) return;
  const auto channel = sound_->seChannels.find(id);
  if (channel != sound_->seChannels.end()) {
    sound_->se->setGain(channel->second, CSoundManager::kTagGain, b.getInt("gain"), b.getInt("time"));
  }
}

void CVelkora::tagSePan(const CScriptBlock& b, bool restoring) {
  const std::string& id = b.get("id");
  if (!restoring) records_.loopingSe[id].set("pan", b.get("pan"));
  if (isDebugSkipping()) return;
  const auto channel = sound_->seChannels.find(id);
  if (channel != sound_->seChannels.end()) sound_->se->setPan(channel->second, b.getInt("pan"), b.getInt("time"));
}

// The page record keeps the voice block, so that the backlog can play it
// again (tagSePlay on the stored block with the restoring flag) and a loaded
// page knows it.
void CVelkora::tagVoice(const CScriptBlock& b, bool restoring) {
  // A voice belongs to the moment its line was shown: rebuilding the page
  // from the records (a loaded slot, the end of a debug skip) does not
  // speak it again. A looping voice comes back with the looping effects.
  if (restoring) return;
  tagSePlay(b, false);
  appendPageRecord(b);
}

void CVelkora::tagVoiceEnd(const CScriptBlock& b, bool restoring) {
  if (!restoring) appendPageRecord(b);
}

// ---------------------------------------------------------------------------
// Waits and events

bool CVelkora::beginSoundWait(const CScriptBlock& b) {
  const std::string& id = b.get("se");
  const auto channel = sound_->seChannels.find(id);
  if (channel == sound_->seChannels.end()) return false;
  if (b.has("time")) {
    // Measured from the sound's start, not from now: a wait that comes late
    // waits less.
    const auto sound = sound_->se->sound(channel->second);
    const uint32_t started = sound ? sound->player->playStartTime() : 0;
    caret_.targetTime = started + static_cast<uint32_t>(b.getInt("time"));
    if (caret_.targetTime == 0) caret_.targetTime = 1;
  } else {
    caret_.waitSound = true;
    caret_.seId = id;
  }
  return true;
}

bool CVelkora::soundEffectEnded(const std::string& id) const {
  const auto channel = sound_->seChannels.find(id);
  return channel == sound_->seChannels.end() || sound_->se->getState(channel->second) == 0;
}

bool CVelkora::autoModeHeldBySound() const {
  if (!autoMode_) return false;
  for (const std::string& id : autoSyncSe_) {
    const auto channel = sound_->seChannels.find(id);
    // A looping effect would hold the advance for ever; only effects that
    // end by themselves count.
    if (channel != sound_->seChannels.end() && sound_->se->getState(channel->second) == 1) return true;
  }
  return false;
}

// With id: the effect on that channel (none: nothing happens); without: the
// current music.
void CVelkora::tagSetOnSoundFinish(const CScriptBlock& b, bool) {
  CEngineSound& s = *sound_;
  int handle = s.bgmHandle;
  CSoundManager* manager = s.bgm.get();
  if (b.has("id")) {
    const auto channel = s.seChannels.find(b.get("id"));
    if (channel == s.seChannels.end()) return;
    handle = channel->second;
    manager = s.se.get();
  }
  // The player calls this from its update in the middle of the frame; the
  // event runs with the deferred calls, before the script state machine.
  const CScriptBlock event = b;
  manager->setFinishHandler(handle, [this, event] { defer([this, event] { fireFinishEvent(event); }); });
}

void CVelkora::tagDelOnSoundFinish(const CScriptBlock& b, bool) {
  CEngineSound& s = *sound_;
  if (!b.has("id")) {
    s.bgm->clearFinishHandler(s.bgmHandle);
    return;
  }
  const auto channel = s.seChannels.find(b.get("id"));
  if (channel != s.seChannels.end()) s.se->clearFinishHandler(channel->second);
}

void CVelkora::fireFinishEvent(const CScriptBlock& event) {
  switch (static_cast<STATUS>(caret_.status)) {
    case STATUS::RUN:
    case STATUS::CLICK_WAIT:
    case STATUS::STOP:
    case STATUS::TIME_WAIT:
      fireEvent(event);
      break;
    case STATUS::EXIT:
    case STATUS::LOADING:
      break;
    default:
      // Hidden, backlog, video, dialog...: the event runs when that ends.
      queueEvent(event);
      break;
  }
}

// ---------------------------------------------------------------------------
// var system=get_sound_info

void CVelkora::querySoundInfo(const CScriptBlock& b) {
  CEngineSound& s = *sound_;
  const std::string& name = b.get("name");
  auto describe = [this](const std::string& prefix, const CSoundManager& manager, int handle) {
    variables_.setInteger(prefix + ".playing", manager.getState(handle));
    variables_.setInteger(prefix + ".gain", manager.getGain(handle));
    variables_.setInteger(prefix + ".pan", manager.getPan(handle));
  };
  if (b.has("id")) {
    const auto channel = s.seChannels.find(b.get("id"));
    if (channel == s.seChannels.end()) {
      variables_.setInteger(name + ".playing", 0);
    } else {
      describe(name, *s.se, channel->second);
    }
    return;
  }
  describe(name, *s.bgm, s.bgmHandle);
  variables_.setInteger(name + ".size", static_cast<int32_t>(s.seChannels.size()));
  int index = 0;
  for (const auto& channel : s.seChannels) {
    const std::string prefix = name + "." + std::to_string(index++);
    variables_.setString(prefix + ".id", channel.first);
    describe(prefix, *s.se, channel.second);
  }
}

}  // namespace velkora

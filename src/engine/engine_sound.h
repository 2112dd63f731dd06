// CEngineSound: the engine's sound components and the channel state that the
// sound tags keep. The engine (CVelkora) owns one; its handlers in
// engine/velkora_sound.cpp do the work, this class only holds the pieces in
// their order of creation and destruction.
//
//   output  - the mixer and the audio device (null device when headless),
//             optionally capturing to a WAV file;
//   loaders - the decoder set: Vorbis first, WAVE second, over the game's
//             file factory (plain files, pack archives, magic paths);
//   players - the player factory on the output's mixer and the given clock;
//   bgm, se - the two managers: music, and effects with voice.
//
// Handles are those of the managers (0 = none). The SE channel table maps a
// scenario's channel id (any text, "" included) to the handle playing on it;
// the per-frame volume pass drops channels whose sound has stopped.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "sound/sound_player.h"

namespace velkora {

class CSoundLoaders;
class CSoundManager;
class CSoundOutput;

class CEngineSound {
 public:
  // clock: the engine's millisecond clock (players' start times).
  CEngineSound(bool headless, SoundClock clock);
  ~CEngineSound();
  CEngineSound(const CEngineSound&) = delete;
  CEngineSound& operator=(const CEngineSound&) = delete;

  // The SE channel's handle, 0 when the id has no channel.
  int channel(const std::string& id) const;

  // Declared in creation order; destroyed in reverse, managers first.
  std::unique_ptr<CSoundOutput> output;
  std::shared_ptr<CSoundLoaders> loaders;
  std::shared_ptr<ISoundPlayerFactory> players;
  std::shared_ptr<CSoundManager> bgm;
  std::shared_ptr<CSoundManager> se;

  int bgmHandle = 0;          // the current music
  int bgmPreviousHandle = 0;  // the music still fading out after a cross-fade
  std::map<std::string, int> seChannels;
};

}  // namespace velkora

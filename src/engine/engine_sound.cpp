#include "engine/engine_sound.h"

#include "file/velkora_pack_file.h"
#include "sound/sound_loader.h"
#include "sound/sound_loaders.h"
#include "sound/sound_manager.h"
#include "sound/sound_output.h"

namespace velkora {

CEngineSound::CEngineSound(bool headless, SoundClock clock)
    : output(std::make_unique<CSoundOutput>(headless)),
      loaders(std::make_shared<CSoundLoaders>(std::make_shared<CVelkoraPackFileFactory>())),
      players(std::make_shared<CSoundPlayerFactory>(output->mixer(), std::move(clock))) {
  // The order decides which decoder a name without extension tries first.
  loaders->add(std::make_shared<CVorbisLoader>());
  loaders->add(std::make_shared<CWaveLoader>());
  bgm = std::make_shared<CSoundManager>(players, loaders);
  se = std::make_shared<CSoundManager>(players, loaders);
}

CEngineSound::~CEngineSound() {
  // Players first, then the output they play into.
  se.reset();
  bgm.reset();
}

int CEngineSound::channel(const std::string& id) const {
  const auto it = seChannels.find(id);
  return it == seChannels.end() ? 0 : it->second;
}

}  // namespace velkora

// ISoundLoader: a decoder factory that turns an open game file into an
// ISound, and the two decoders the engine registers (CVorbisLoader,
// CWaveLoader). CSoundLoaders (sound/sound_loaders.h) chains them and adds
// the lookup by name; the base leaves add/loadByName empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velkora {

class CFile;
class ISound;

class ISoundLoader {
 public:
  virtual ~ISoundLoader() = default;
  // Appends the file extensions this loader claims (without the dot,
  // compared byte for byte).
  virtual void extensions(std::vector<std::string>& out) const = 0;
  // Opens a new source on file. Returns true on FAILURE; out is left alone
  // then.
  virtual bool load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) = 0;
  virtual void add(const std::shared_ptr<ISoundLoader>& loader) {}
  // Opens the game file called name and decodes it. Returns true on FAILURE.
  virtual bool loadByName(std::shared_ptr<ISound>& out, const std::string& name) { return true; }
};

// "ogg", "OGG" -> CVorbis.
class CVorbisLoader : public ISoundLoader {
 public:
  void extensions(std::vector<std::string>& out) const override;
  bool load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) override;
};

// "wav", "WAV" -> CWave.
class CWaveLoader : public ISoundLoader {
 public:
  void extensions(std::vector<std::string>& out) const override;
  bool load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) override;
};

}  // namespace velkora

// CSoundLoaders: the decoder set. Holds the file factory and the decoders in
// registration order (the engine adds CVorbisLoader, then CWaveLoader) and
// finds the decoder for a game file name.
//
// loadByName(out, name):
//   1. If name opens as given: first the decoders that claim its extension
//      (exact bytes), then every decoder in order, on that file.
//   2. Then, whether or not it opened, name + "." + each extension of each
//      decoder in order ("se01" -> se01.ogg, se01.OGG, se01.wav, se01.WAV).
//   The first decoder that accepts a file wins.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sound/sound_loader.h"

namespace velkora {

class CFileFactory;

class CSoundLoaders : public ISoundLoader {
 public:
  explicit CSoundLoaders(std::shared_ptr<CFileFactory> files);

  // Every registered decoder's extensions, in order.
  void extensions(std::vector<std::string>& out) const override;
  // The first registered decoder that accepts the file.
  bool load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) override;
  // Appends a decoder; one already registered is ignored.
  void add(const std::shared_ptr<ISoundLoader>& loader) override;
  bool loadByName(std::shared_ptr<ISound>& out, const std::string& name) override;

 private:
  std::shared_ptr<CFileFactory> files_;
  std::vector<std::shared_ptr<ISoundLoader>> loaders_;
};

}  // namespace velkora

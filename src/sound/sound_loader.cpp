/*
 * Two decoder factories. Each builds a fresh source of its type and keeps it only if that source
 * opens the file; upper and lower case extensions are both listed because matching is byte for
 * byte.
 */
#include "sound/sound_loader.h"

#include "sound/vorbis.h"
#include "sound/wave.h"

namespace velkora {

namespace {

template <class Source>
bool loadSource(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) {
  auto source = std::make_shared<Source>();
  // open returns true on failure, so out is assigned only on success.
  if (source->open(file)) return true;
  out = std::move(source);
  return false;
}

}  // namespace

void CVorbisLoader::extensions(std::vector<std::string>& out) const {
  out.push_back("ogg");
  out.push_back("OGG");
}

bool CVorbisLoader::load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) {
  return loadSource<CVorbis>(out, file);
}

void CWaveLoader::extensions(std::vector<std::string>& out) const {
  out.push_back("wav");
  out.push_back("WAV");
}

bool CWaveLoader::load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) {
  return loadSource<CWave>(out, file);
}

}  // namespace velkora

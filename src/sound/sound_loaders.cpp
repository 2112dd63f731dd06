/*
 * Chains the registered decoders. Each query goes to them in registration order, and the first one
 * that accepts a file ends the search. loadByName adds the naming rules: the exact name first,
 * then the name with each registered extension appended, on fresh file objects from the factory.
 */
#include "sound/sound_loaders.h"

#include <algorithm>

#include "file/file.h"
#include "sound/sound.h"

namespace velkora {

CSoundLoaders::CSoundLoaders(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}

void CSoundLoaders::extensions(std::vector<std::string>& out) const {
  for (const auto& loader : loaders_) loader->extensions(out);
}

bool CSoundLoaders::load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) {
  for (const auto& loader : loaders_) {
    if (!loader->load(out, file)) return false;
  }
  return true;
}

void CSoundLoaders::add(const std::shared_ptr<ISoundLoader>& loader) {
  // Null loaders and loaders already registered (same pointer) are ignored.
  if (!loader || std::find(loaders_.begin(), loaders_.end(), loader) != loaders_.end()) return;
  loaders_.push_back(loader);
}

bool CSoundLoaders::loadByName(std::shared_ptr<ISound>& out, const std::string& name) {
  if (!files_) return true;
  std::shared_ptr<CFile> file = files_->create();
  // open returns false on success.
  if (!file->open(name)) {
    const std::string extension = soundFileExtension(name);
    if (!extension.empty()) {
      for (const auto& loader : loaders_) {
        std::vector<std::string> claimed;
        loader->extensions(claimed);
        if (std::find(claimed.begin(), claimed.end(), extension) == claimed.end()) continue;
        if (!loader->load(out, file)) return false;
      }
    }
    // If no decoder that claims the extension accepted the file, every decoder gets a try on the
    // same file.
    if (!load(out, file)) return false;
  }
  for (const auto& loader : loaders_) {
    std::vector<std::string> claimed;
    loader->extensions(claimed);
    for (const auto& extension : claimed) {
      // A new file object is made for each guessed name.
      std::shared_ptr<CFile> guess = files_->create();
      if (guess->open(name + "." + extension)) continue;
      if (!loader->load(out, guess)) return false;
    }
  }
  return true;
}

}  // namespace velkora

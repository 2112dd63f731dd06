/*
 * Chains image loaders. A file is offered first to the loaders claiming its extension and then to
 * all of them, and each attempt is rewound to the position the file had on entry. Loading by name
 * opens the file through the factory first, and createEngineImageLoaders builds the engine's PNG,
 * JPEG and PSD chain.
 */
#include "image/image_loaders.h"

#include <algorithm>
#include <cstdint>

#include "file/file.h"
#include "image/jpg.h"
#include "image/png.h"
#include "image/psd_loader.h"

namespace velkora {

CImageLoaders::CImageLoaders(std::shared_ptr<CFileFactory> factory) : factory_(std::move(factory)) {}

bool CImageLoaders::add(const std::shared_ptr<IImageLoader>& loader) {
  // Duplicates are found by pointer identity, so two distinct objects of the same loader class can
  // both be added.
  if (!loader || std::find(loaders_.begin(), loaders_.end(), loader) != loaders_.end()) return true;
  loaders_.push_back(loader);
  return false;
}

std::string CImageLoaders::extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  const size_t separator = name.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "a.d\b" has no extension, while "a\b.png"
  // gives "png".
  if (separator != std::string::npos && separator > dot) return std::string();
  return name.substr(dot + 1);
}

bool CImageLoaders::tryLoader(IImageLoader& loader, ISurface& surface, CFile& file, int64_t start) {
  // A failed seek counts as this loader failing, so the chain moves on to the next one.
  if (file.seek(start, SEEK_SET) != 0) return true;
  return loader.load(surface, file);
}

bool CImageLoaders::load(ISurface& surface, CFile& file) {
  const int64_t start = file.tell();
  // Without a readable position the file cannot be rewound between attempts.
  if (start < 0) return true;
  const std::string extension = extensionOf(file.name());
  std::vector<std::string> claimed;
  if (!extension.empty()) {
    for (const auto& loader : loaders_) {
      claimed.clear();
      loader->extensions(claimed);
      if (std::find(claimed.begin(), claimed.end(), extension) == claimed.end()) continue;
      if (!tryLoader(*loader, surface, file, start)) return false;
    }
  }
  // Loaders that claimed the extension and failed are tried a second time here, again from start.
  for (const auto& loader : loaders_) {
    if (!tryLoader(*loader, surface, file, start)) return false;
  }
  return true;
}

bool CImageLoaders::load(ISurface& surface, const std::string& name) {
  if (!factory_) return true;
  std::shared_ptr<CFile> file = factory_->create();
  // open returns true on failure; a null object from the factory also fails.
  if (!file || file->open(name)) return true;
  return load(surface, *file);
}

std::shared_ptr<CImageLoaders> createEngineImageLoaders(std::shared_ptr<CFileFactory> factory) {
  auto loaders = std::make_shared<CImageLoaders>(std::move(factory));
  loaders->add(std::make_shared<CPng>(false));
  loaders->add(std::make_shared<CJpg>());
  loaders->add(std::make_shared<CPsdLoader>(true));
  return loaders;
}

}  // namespace velkora

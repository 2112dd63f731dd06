// CImageLoaders: the chain of image loaders, and loading by file name.
//
// Loaders are kept in registration order; the engine registers CPng, CJpg
// and CPsdLoader in that order. load(surface, name):
//   1. opens the name through the file factory (folder, pack archive, magic
//      paths); a missing file fails;
//   2. gives the file to every loader claiming the name's extension (the
//      text after the last '.', when that '.' follows the last path
//      separator), in order, until one succeeds;
//   3. otherwise gives it to every loader in order (the content decides);
//   4. fails when none succeeds.
// Every attempt starts at the beginning of the file.
//
// CImageLoaders is itself an IImageLoader (claiming no extension), so it can
// stand wherever one loader is expected: load(surface, file) runs steps 2-4
// on an already opened file, using its name.
//
// Thread safety: add() belongs to start-up; loading is safe from several
// threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace velkora {

class CFileFactory;

class CImageLoaders : public IImageLoader {
 public:
  explicit CImageLoaders(std::shared_ptr<CFileFactory> factory);
  ~CImageLoaders() override = default;

  void extensions(std::vector<std::string>& out) const override {}
  bool load(ISurface& surface, CFile& file) override;

  // Appends a loader unless this very object is already registered. Returns
  // false when it was added, true when it was already there (or null).
  bool add(const std::shared_ptr<IImageLoader>& loader);
  // Opens name through the file factory and decodes it. Returns true on
  // failure (missing file or no loader accepting it).
  bool load(ISurface& surface, const std::string& name);

  const std::vector<std::shared_ptr<IImageLoader>>& loaders() const { return loaders_; }
  const std::shared_ptr<CFileFactory>& fileFactory() const { return factory_; }

  // The extension of a game file name ("" when it has none); "\" and "/" both
  // separate folders.
  static std::string extensionOf(const std::string& name);

 private:
  bool tryLoader(IImageLoader& loader, ISurface& surface, CFile& file, int64_t start);

  std::shared_ptr<CFileFactory> factory_;
  std::vector<std::shared_ptr<IImageLoader>> loaders_;
};

// The engine's chain: CPng (streaming), CJpg and CPsdLoader (white matte
// removed), in that order, opening files through factory.
std::shared_ptr<CImageLoaders> createEngineImageLoaders(std::shared_ptr<CFileFactory> factory);

}  // namespace velkora

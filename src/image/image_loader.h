// IImageLoader: one image format's decoder, turning an opened file into a
// surface.
//
// The engine registers its loaders (PNG, JPEG, PSD) with a CImageLoaders,
// which picks the loader by extension and falls back to trying every loader
// on the content. Loaders never throw: load returns true on failure. A
// failed load may leave the surface created but unfilled; callers discard
// it. A loader reads the file from its current position (the start of the
// image) and may leave the position anywhere.
//
// Loaders hold no per-call state (except where a class says otherwise), so
// one instance serves the engine thread and the surface loader thread at
// the same time.
#pragma once

#include <string>
#include <vector>

namespace velkora {

class CFile;
class ISurface;

class IImageLoader {
 public:
  virtual ~IImageLoader() = default;
  // Appends the file-name extensions this loader claims (without the dot;
  // matched exactly, case-sensitive).
  virtual void extensions(std::vector<std::string>& out) const = 0;
  // Decodes the opened file into surface (created by the loader at the
  // image's size and format). Returns true on failure.
  virtual bool load(ISurface& surface, CFile& file) = 0;
};

}  // namespace velkora

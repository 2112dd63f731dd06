// CPsdLoader: Photoshop (PSD) files, as one merged image or as layers.
//
// Accepted files: RGB colour mode, 8 bits per channel, 3 or 4 channels,
// image data raw or PackBits-compressed. Anything else fails.
//
// load (the merged image): 3 channels -> PIXEL_X8R8G8B8 (alpha byte 0xFF),
// 4 channels -> PIXEL_A8R8G8B8. Photoshop stores the merged image of a
// transparent document composited over white; with matte removal on (the
// engine's choice) semi-transparent pixels get their colour back:
// x' = ((x - 255) * 256) / a + 255, truncated toward zero, clamped to
// 0..255, for 0 < a < 255.
//
// loadLayers (the layer records): one CPsdLayer per record, in file order
// (bottom-most first), with its own surface created through the renderer
// (3 channels -> PIXEL_X8R8G8B8, otherwise PIXEL_A8R8G8B8; no surface when
// the layer is empty). A user-mask channel (id -2) anywhere abandons the
// whole load. The display tree turns the records into layers.
//
// Thread safety: no mutable state besides the fixed matte setting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace velkora {

class IGraphicsRenderer;

// One layer record of a PSD file.
struct CPsdLayer {
  std::string name;   // the record's Pascal-string name, raw bytes
  int left = 0;       // position in the document, pixels
  int top = 0;
  int width = 0;      // right - left; may be 0 or negative for empty layers
  int height = 0;     // bottom - top
  int layerMode = 0;  // 0 normal ("norm" and unknown keys), 2 multiply ("mul "), 4 screen ("scrn")
  float alpha = 1.0f;  // opacity / 255
  std::shared_ptr<ISurface> surface;  // null unless width and height are positive
};

class CPsdLoader : public IImageLoader {
 public:
  explicit CPsdLoader(bool removeMatte = true) : removeMatte_(removeMatte) {}
  ~CPsdLoader() override = default;

  // "psd", "PSD".
  void extensions(std::vector<std::string>& out) const override;
  bool load(ISurface& surface, CFile& file) override;

  // Reads every layer record and its pixels. Returns true on failure; out
  // is then empty.
  bool loadLayers(CFile& file, IGraphicsRenderer& renderer, std::vector<CPsdLayer>& out);

 private:
  bool removeMatte_;
};

}  // namespace velkora

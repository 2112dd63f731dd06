// CRenderedFont: the glyph source for pre-rendered fonts shipped with the
// game. Face F at size S is the file "F_S.rft" (see rendered_font_file.h);
// every glyph is an image whose size is the glyph's cell and whose last byte
// per pixel is its coverage.
//
// select succeeds for an "rft3" file (metrics and colour depth from its
// header) or for an older file that has the letter A (metrics 0). render
// decodes the character's image with the engine's image loaders; a code the
// file has no entry for fails, except the spaces, which become blank cells:
// code 32 half the size wide, the full-width space (0x8140 under Shift_JIS,
// 0x3000) the full size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/surface.h"
#include "text/font.h"
#include "text/rendered_font_file.h"

namespace velkora {

class CFileFactory;
class CImageLoaders;

class CRenderedFont : public CFont {
 public:
  explicit CRenderedFont(std::shared_ptr<CFileFactory> files);
  ~CRenderedFont() override;

  bool select(const std::string& face, int charsetCode, int size, bool bold, bool italic, bool monochrome) override;
  bool render(uint32_t code, CGlyph& out) override;

  // The name of the selected file ("" before a successful select).
  const std::string& fileName() const { return name_; }
  bool isColor32() const { return color32_; }

  // "face_size.rft"
  static std::string fileNameFor(const std::string& face, int size);
  // Largest glyph image side accepted; larger images are refused before
  // their pixels are allocated.
  static constexpr int kMaxGlyphSide = 2048;

 private:
  // The decoded glyph. Refuses sizes a glyph never has, so that a
  // hostile image header cannot make us allocate gigabytes.
  class CGlyphSurface : public CSurface {
   public:
    bool create(int width, int height, int pixelBits, uint32_t flags) override;
  };

  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<CImageLoaders> loaders_;
  CRenderedFontFile file_;
  std::string name_;
  bool color32_ = false;
  CGlyphSurface glyph_;
};

}  // namespace velkora

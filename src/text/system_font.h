// CSystemFont: the glyph source for installed fonts, the last one the glyph
// renderer asks.
//
// The face name is an installed family name in the engine charset
// ("ＭＳ ゴシック" in Shift_JIS bytes, say). The platform finds its file
// (platform/system_font_lookup.h, which also answers the common Windows
// family names with the free Japanese faces of this platform), and FreeType
// renders it like a game font file: unhinted 8-bit coverage at a cell-size
// request. A family without a bold or italic face is emboldened or slanted
// synthetically. "@Name" selects Name for vertical lines (text/font_vertical.h).
//
// A glyph without an outline (blank) is kept only for the spaces: code 32
// gets the average character width as its advance, the full-width space
// (0x8140 under Shift_JIS, or 0x3000) twice that; any other blank glyph
// fails, so the character draws nothing.
//
// Installed faces are opened once per process and shared by every system
// font that selects them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/font.h"
#include "text/font_vertical.h"
#include "text/free_type_font.h"

namespace velkora {

class CSystemFont : public CFont {
 public:
  CSystemFont();
  ~CSystemFont() override;

  bool select(const std::string& face, int charsetCode, int size, bool bold, bool italic, bool monochrome) override;
  bool render(uint32_t code, CGlyph& out) override;

  int ascent() const { return ascent_; }
  int averageCharWidth() const { return averageCharWidth_; }
  bool isVertical() const { return vertical_; }

  // Number of installed faces open in the process (for tests).
  static size_t sharedFaceCount();

  // One installed face file and its vertical forms, shared process-wide.
  struct CSharedFace;

 private:

  void release();

  std::shared_ptr<CSharedFace> face_;
  std::string faceName_;
  bool bold_ = false;
  bool italic_ = false;
  bool embolden_ = false;
  bool oblique_ = false;
  bool vertical_ = false;
  int ascent_ = 0;
  int averageCharWidth_ = 0;
  CFreeTypeFont::CRaster raster_;
  std::vector<uint8_t> rotated_;
};

}  // namespace velkora

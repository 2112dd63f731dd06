// CFreeTypeFont: the glyph source for TrueType/OpenType files shipped with
// the game. The face name is a game file name ("font\\maru.ttf"), opened
// through the engine's file layer (folder, pack archives, magic paths), read
// whole and handed to FreeType from memory.
//
// Faces are shared: CFreeTypeFont::COneFont holds one opened file for the
// whole process, found by face name; every font that selects the same name
// uses it (a use count keeps it while any font refers to it). COneFont is
// also the rasteriser of the system-font source, which opens installed
// files the same way.
//
// Glyphs are rendered unhinted as 8-bit coverage at a cell-size request of
// size x 64 (26.6 units): the face's ascender plus descender fit the size.
// Under the Shift_JIS charset codes are converted to Unicode before the
// character map is asked.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/font.h"

namespace velkora {

class CFileFactory;

class CFreeTypeFont : public CFont {
 public:
  // An 8-bit coverage bitmap copied out of FreeType, positioned like
  // FreeType positions it: left and top are the offsets of the bitmap's
  // top-left corner from the pen position on the baseline (top upward).
  struct CRaster {
    std::vector<uint8_t> bits;  // width x rows bytes, rows top-down
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int advance = 0;  // pixels
  };

  // One opened face with its own FreeType library (a library is not safe to
  // share between faces used from different threads).
  class COneFont {
   public:
    // Opens face faceIndex of a font file held in memory; null when
    // FreeType refuses the bytes.
    static std::shared_ptr<COneFont> open(std::shared_ptr<const std::vector<uint8_t>> bytes, int faceIndex);
    ~COneFont();
    COneFont(const COneFont&) = delete;
    COneFont& operator=(const COneFont&) = delete;

    // Applies a cell-size request of size pixels unless it is the size
    // applied last. Returns true on failure.
    bool applySize(int size);
    int appliedSize() const { return appliedSize_; }

    FT_Face face() const { return face_; }
    // Baseline distance from the top of the cell at the applied size:
    // ascender x y pixels-per-em / units per em, truncated.
    int ascent() const;
    // Average width of a half-width character: the advance of the space,
    // else half the size.
    int averageCharWidth() const;
    // Underline and strikeout of the applied size, from the face's tables
    // (all 0 when the face has none). Positions are rows from the top of
    // the cell.
    void decorations(int& strikeoutSize, int& strikeoutPosition, int& underlineSize,
                     int& underlinePosition) const;

    // The glyph index of a Unicode code point in the active character map (0
    // when the face has none).
    uint32_t glyphIndex(uint32_t unicode) const;
    // Renders a glyph index at the applied size, unhinted, as 8-bit coverage,
    // optionally emboldened or slanted the way desktops synthesise missing
    // styles. Bitmap-only glyphs are converted to 8-bit. Returns true on
    // failure.
    bool rasterize(uint32_t glyphIndex, bool embolden, bool oblique, CRaster& out);

    int useCount = 0;

   private:
    COneFont() = default;

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;  // must outlive face_
    FT_Size_RequestRec request_{};
    int appliedSize_ = -1;
  };

  explicit CFreeTypeFont(std::shared_ptr<CFileFactory> files);
  ~CFreeTypeFont() override;

  bool select(const std::string& face, int charsetCode, int size, bool bold, bool italic, bool monochrome) override;
  bool render(uint32_t code, CGlyph& out) override;

  const std::string& faceName() const { return faceName_; }
  int ascent() const { return ascent_; }
  // The shared face of the selection (null before a successful select).
  const std::shared_ptr<COneFont>& oneFont() const { return font_; }

  // Number of faces in the process-wide map (for tests).
  static size_t sharedFaceCount();

 private:
  void release();

  std::shared_ptr<CFileFactory> files_;
  std::string faceName_;
  std::shared_ptr<COneFont> font_;
  int ascent_ = 0;
  CRaster raster_;
};

// Converts a glyph code of the given engine charset to Unicode for a
// character map: Shift_JIS codes go through the Shift_JIS table (single
// bytes 0xA1-0xDF are half-width katakana); UTF-8 codes already are UTF-16
// units; others pass unchanged.
uint32_t glyphCodeToUnicode(uint32_t code, int charset);

// Places a raster in a cell the way every FreeType-backed source does:
// bitmap x = max(left, 0), y = max(ascent - top, 0); cell width = the
// advance or the bitmap's right edge, whichever is larger; cell height =
// size or the bitmap's bottom edge.
void placeRaster(const CFreeTypeFont::CRaster& raster, int ascent, int size, CFont::CGlyph& out);

}  // namespace velkora

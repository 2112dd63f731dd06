// CFont: one source of glyph coverage bitmaps for the glyph renderer
// (text/font_renderer.h).
//
// Three sources exist, asked in this order by CFontRenderer:
//   CFreeTypeFont  a TrueType/OpenType file of the game (text/free_type_font.h)
//   CRenderedFont  a pre-rendered ".rft" file of the game (text/rendered_font.h)
//   CSystemFont    an installed font (text/system_font.h)
//
// Use: select(face, size, ...) once per face and size (true = this source
// does not have the face), then render(code) per character. Codes are the
// values CFontRenderer::getCharCode makes in the source's charset: lead byte
// x 256 + trail byte for Shift_JIS and EUC-JP, the UTF-16 code unit for
// UTF-8.
//
// A rendered glyph is a bitmap placed inside a cell: the cell is the box the
// character occupies in a line (width = advance, height >= size, top = the
// top of the line); the bitmap lies at (x, y) inside it. Every metric is in
// whole pixels.
#pragma once

#include <cstdint>
#include <string>

namespace velkora {

class CFont {
 public:
  // A glyph as the source hands it over. bits points into the source's own
  // buffer and stays valid until its next render or select.
  struct CGlyph {
    const uint8_t* bits = nullptr;  // first bitmap row; null when empty
    int cellWidth = 0;
    int cellHeight = 0;
    int x = 0;  // bitmap position inside the cell, never negative
    int y = 0;
    int width = 0;  // bitmap size
    int height = 0;
    // 1 (coverage) or 4 (B, G, R, coverage); the coverage of a pixel is
    // always its last byte.
    int bytesPerPixel = 1;
    int pitch = 0;  // bytes from one bitmap row to the next
  };

  virtual ~CFont() = default;

  // Makes face at size (pixels) current. charsetCode and monochrome are
  // what the renderer passes (128 and false); bold and italic are honoured
  // by the sources that can. Returns true when this source cannot provide
  // the face; the previous selection is then kept.
  virtual bool select(const std::string& face, int charsetCode, int size, bool bold, bool italic,
                      bool monochrome) = 0;
  // Renders one character of the current face. Returns true on failure (no
  // face selected, or a code this face cannot draw).
  virtual bool render(uint32_t code, CGlyph& out) = 0;

  // The engine charset the codes and face names are in (kCharset* of
  // encoding/charset.h).
  virtual int charset() const { return charset_; }
  void setCharset(int charset) { charset_ = charset; }

  int size() const { return size_; }

  // Decorations of the current face, in pixels. Positions are the first row
  // of the bar, counted down from the top of the cell.
  virtual int strikeoutSize() const { return strikeoutSize_; }
  virtual int strikeoutPosition() const { return strikeoutPosition_; }
  virtual int underlineSize() const { return underlineSize_; }
  virtual int underlinePosition() const { return underlinePosition_; }

 protected:
  int charset_ = 0;
  int size_ = 0;
  int strikeoutSize_ = 0;
  int strikeoutPosition_ = 0;
  int underlineSize_ = 0;
  int underlinePosition_ = 0;
};

}  // namespace velkora

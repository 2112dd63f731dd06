// CFontRenderer: glyph images for text layers.
//
// Each message layer owns one. It sits in front of three font sources,
// asked in this order when a face is selected: a font file of the game
// (CFreeTypeFont), a pre-rendered ".rft" file (CRenderedFont), an installed
// font (CSystemFont). The first that accepts the face draws every glyph
// until the next selection.
//
// Use (what a text layer does per character):
//   CFontRenderer font(renderer, files, engineCharset());
//   if (font.getFaceName() != face || font.getSize() != size || <style bits differ>)
//     font.selectFont(face, size, bold, italic, underline, strikeout);  // true: no source has it
//   font.setShadow(hasShadow);  font.setOutline(hasOutline);
//   uint32_t code = font.getCharCode(p, end - p);
//   CFontRenderer::CClippedSurface glyph = font.renderGlyph(code, color, shadowColor, outlineColor);
//   if (!glyph.empty()) -> show glyph.rect of glyph.surface; advance = glyph.rect.width() + kerning
//
// Glyph images are 32-bit (B, G, R, A bytes) packed into shared 512 x 512
// atlas pages, one atlas per size / 8 so that glyphs of similar height share
// shelves. Images are made once per process and per key: face, the three
// colours (0xRRGGBB), size, style and character code (see glyph_cache.h);
// every layer showing the same character in the same look shares one
// region. Nothing is ever evicted.
//
// The image of a glyph is its cell (advance x line height, at least size
// high) grown by 1 pixel for a shadow and 2 for an outline; the glyph sits
// at (1, 1) with an outline, else at (0, 0) (glyph_composer.h).
//
// Threading: the engine thread only; the process-wide cache has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/rect.h"
#include "render/graphics_renderer.h"
#include "render/surface.h"
#include "text/font.h"

namespace velkora {

class CFileFactory;

class CFontRenderer {
 public:
  // The style byte.
  enum STYLE : uint8_t {
    STYLE_BOLD = 1,
    STYLE_ITALIC = 2,
    STYLE_UNDERLINE = 4,
    STYLE_STRIKEOUT = 8,
    STYLE_SHADOW = 0x10,
    STYLE_OUTLINE = 0x20,
  };

  // A glyph image: a region of a shared surface (an atlas page, or a
  // surface of its own for images that do not go into one), in pixels. An
  // empty one (no surface) is a character without an image.
  class CClippedSurface {
   public:
    CClippedSurface() = default;
    CClippedSurface(std::shared_ptr<ISurface> surface, const TRect<float>& rect)
        : surface(std::move(surface)), rect(rect) {}

    bool empty() const { return !surface; }

    std::shared_ptr<ISurface> surface;
    TRect<float> rect;
  };

  // Shelf packing of glyph images into pages of one size group. A request
  // that does not fit the rest of the shelf starts a new shelf below the
  // tallest image of the current one; one that does not fit below starts a
  // new page. Images are 1 pixel apart in both directions. Old pages live
  // as long as regions refer to them.
  class CAtlas {
   public:
    explicit CAtlas(std::shared_ptr<IGraphicsRenderer> renderer, int pageWidth = kPageSize,
                    int pageHeight = kPageSize);

    // Finds room for a width x height image. Returns true on failure (the
    // image is larger than a page, or no page could be made).
    bool allocate(int width, int height, std::shared_ptr<ISurface>& page, int& x, int& y);

    int pageWidth() const { return pageWidth_; }
    int pageHeight() const { return pageHeight_; }
    const std::shared_ptr<ISurface>& page() const { return page_; }
    int cursorX() const { return x_; }
    int shelfY() const { return shelfY_; }
    int shelfHeight() const { return shelfHeight_; }

   private:
    bool newPage();

    std::shared_ptr<IGraphicsRenderer> renderer_;
    int pageWidth_;
    int pageHeight_;
    std::shared_ptr<ISurface> page_;
    int x_ = 0;
    int shelfY_ = 0;
    int shelfHeight_ = 0;
  };

  static constexpr int kPageSize = 512;
  // Glyph images larger than this either way are not made: no real glyph
  // at 255 pixels comes near it, while a damaged font's advances can.
  static constexpr int kMaxImageSide = 4096;

  // The three standard sources, opening game files through files.
  CFontRenderer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFileFactory> files, int charset);
  // Any chain of sources, asked in the given order (tests, tools).
  CFontRenderer(std::shared_ptr<IGraphicsRenderer> renderer, std::vector<std::shared_ptr<CFont>> sources,
                int charset);
  ~CFontRenderer();
  CFontRenderer(const CFontRenderer&) = delete;
  CFontRenderer& operator=(const CFontRenderer&) = delete;

  // Selects face (engine charset) at size pixels with the given style; the
  // face, size and the four style bits are stored even when it fails.
  // Returns true when no source accepted the face: renderGlyph then gives
  // empty images until a selection succeeds.
  bool selectFont(const std::string& face, int size, bool bold, bool italic, bool underline, bool strikeout);

  // The code of the character at text (at most remaining bytes, at least
  // 1): Shift_JIS and EUC-JP two-byte characters give lead x 256 + trail,
  // other bytes their value; under UTF-8 the first UTF-16 unit of the
  // character. 0 when remaining is 0.
  uint32_t getCharCode(const char* text, size_t remaining) const;

  const std::string& getFaceName() const { return face_; }
  uint8_t getSize() const { return size_; }
  uint8_t getStyle() const { return style_; }
  // The shadow and outline bits of the style byte; the text layer sets
  // them per block.
  void setShadow(bool on);
  void setOutline(bool on);

  // The image of code in the current face, colours 0xRRGGBB. Empty with no
  // current source, for code 0 or a code above 0xFFFF, when the source
  // cannot draw the code, or for an image larger than kMaxImageSide. Cached: the same arguments give the same region.
  CClippedSurface renderGlyph(uint32_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor);

  // Sets the charset of the renderer and of every source.
  void setCharset(int charset);
  int getCharset() const { return charset_; }

  // The source that accepted the current face (null when none did).
  CFont* currentSource() const { return current_; }
  const std::vector<std::shared_ptr<CFont>>& sources() const { return sources_; }
  const std::shared_ptr<IGraphicsRenderer>& renderer() const { return renderer_; }

 private:
  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::vector<std::shared_ptr<CFont>> sources_;
  CFont* current_ = nullptr;
  int charset_;
  std::string face_;
  uint32_t faceId_ = 0;
  uint8_t size_ = 0;
  uint8_t style_ = 0;
};

}  // namespace velkora

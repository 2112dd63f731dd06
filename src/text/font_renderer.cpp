/*
 * Turns character codes into cached, styled glyph images. selectFont records the face, size and
 * style bits, then asks each glyph source in order until one accepts the face. renderGlyph first
 * looks in the shared glyph cache; on a miss it has that source render coverage, composes shadow,
 * outline and decorations into an atlas region or a surface of its own, and caches the region.
 * CAtlas packs images onto pages in shelves. getCharCode produces the codes renderGlyph expects,
 * and renderGlyph returns nothing until a selectFont has succeeded.
 */
#include "text/font_renderer.h"

#include <algorithm>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "text/free_type_font.h"
#include "text/glyph_cache.h"
#include "text/glyph_composer.h"
#include "text/rendered_font.h"
#include "text/system_font.h"

namespace velkora {

namespace {

// What sources are asked for; they ignore it, as they ignore monochrome.
constexpr int kSourceCharsetCode = 128;

// 0x3000 is the ideographic space as the UTF-16 code getCharCode yields for UTF-8 text, and 0x8140
// is the Shift_JIS double-byte space code.
bool isSpace(uint32_t code, int charset) {
  return code == 0x20 || code == 0x3000 || (charset == kCharsetShiftJis && code == 0x8140);
}

}  // namespace

// ---------------------------------------------------------------------------
// CAtlas

CFontRenderer::CAtlas::CAtlas(std::shared_ptr<IGraphicsRenderer> renderer, int pageWidth, int pageHeight)
    : renderer_(std::move(renderer)), pageWidth_(pageWidth), pageHeight_(pageHeight) {}

// Returns true on failure and leaves the previous page and cursor in place. On success it counts 4
// bytes per pixel against the cache (a 512 x 512 page adds 1,048,576) and resets the shelf cursor
// to the top-left corner.
bool CFontRenderer::CAtlas::newPage() {
  std::shared_ptr<ISurface> page = renderer_ ? renderer_->createSurface() : nullptr;
  // create() hands out zeroed pixels: a transparent page.
  if (!page || page->create(pageWidth_, pageHeight_, ISurface::PIXEL_A8R8G8B8)) return true;
  CGlyphCache::instance().addPageBytes(static_cast<size_t>(pageWidth_) * pageHeight_ * 4);
  page_ = std::move(page);
  x_ = 0;
  shelfY_ = 0;
  shelfHeight_ = 0;
  return false;
}

// Shelf packing: images go left to right with a 1-pixel gap. When the next image would cross the
// right edge, a new shelf starts 1 pixel below the tallest image on the current shelf. When the
// image would cross the bottom edge, a fresh page is started. Example with a 256-wide page: x_ =
// 250 and width = 10 gives 260 > 256, so a new shelf starts. Images larger than a page are
// refused.
bool CFontRenderer::CAtlas::allocate(int width, int height, std::shared_ptr<ISurface>& page, int& x, int& y) {
  if (width <= 0 || height <= 0 || width > pageWidth_ || height > pageHeight_) return true;
  if (!page_ && newPage()) return true;
  if (x_ + width > pageWidth_) {
    shelfY_ += shelfHeight_ + 1;
    x_ = 0;
    shelfHeight_ = 0;
  }
  if (shelfY_ + height > pageHeight_ && newPage()) return true;
  page = page_;
  x = x_;
  y = shelfY_;
  shelfHeight_ = std::max(shelfHeight_, height);
  x_ += width + 1;
  return false;
}

// ---------------------------------------------------------------------------
// CFontRenderer

CFontRenderer::CFontRenderer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CFileFactory> files,
                             int charset)
    : CFontRenderer(std::move(renderer),
                    {std::make_shared<CFreeTypeFont>(files), std::make_shared<CRenderedFont>(files),
                     std::make_shared<CSystemFont>()},
                    charset) {}

// Null sources are dropped. The vector order is the order selectFont tries the sources, and each
// source takes the renderer's charset.
CFontRenderer::CFontRenderer(std::shared_ptr<IGraphicsRenderer> renderer, std::vector<std::shared_ptr<CFont>> sources,
                             int charset)
    : renderer_(std::move(renderer)), sources_(std::move(sources)), charset_(charset) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), nullptr), sources_.end());
  for (auto& source : sources_) source->setCharset(charset_);
}

CFontRenderer::~CFontRenderer() = default;

// Keeps the shadow and outline bits set through setShadow and setOutline and replaces the others.
// The size is clamped to 0..255 (300 becomes 255). current_ is cleared first, so a face that no
// source accepts makes renderGlyph return empty results rather than use the previous source.
// Returns true in that case.
bool CFontRenderer::selectFont(const std::string& face, int size, bool bold, bool italic, bool underline,
                               bool strikeout) {
  face_ = face;
  faceId_ = CGlyphCache::instance().faceId(face);
  size_ = static_cast<uint8_t>(std::clamp(size, 0, 255));
  style_ = static_cast<uint8_t>((style_ & (STYLE_SHADOW | STYLE_OUTLINE)) | (bold ? STYLE_BOLD : 0) |
                                (italic ? STYLE_ITALIC : 0) | (underline ? STYLE_UNDERLINE : 0) |
                                (strikeout ? STYLE_STRIKEOUT : 0));
  current_ = nullptr;
  for (auto& source : sources_) {
    if (!source->select(face, kSourceCharsetCode, size_, bold, italic, false)) {
      current_ = source.get();
      return false;
    }
  }
  return true;
}

// In Shift_JIS or EUC-JP, a lead byte with its trail byte gives lead × 256 + trail; for example
// 0x82 0xA0 gives 0x82A0. A lead byte at the end of the text is returned alone. In UTF-8, the
// sequence's first UTF-16 unit is returned, so a character outside the BMP yields a surrogate.
// Empty or null input gives 0.
uint32_t CFontRenderer::getCharCode(const char* text, size_t remaining) const {
  if (!text || remaining == 0) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  switch (charset_) {
    case kCharsetShiftJis:
      if (isSjisLead(p[0]) && remaining >= 2) return p[0] * 256u + p[1];
      return p[0];
    case kCharsetEucJp:
      if (isEucLead(p[0]) && remaining >= 2) return p[0] * 256u + p[1];
      return p[0];
    default: {
      if (p[0] < 0x80) return p[0];
      const size_t length = charLength(text, remaining, kCharsetUtf8);
      const std::u16string units = utf8ToUtf16(std::string(text, length));
      return units.empty() ? 0 : units[0];
    }
  }
}

void CFontRenderer::setShadow(bool on) {
  style_ = static_cast<uint8_t>(on ? style_ | STYLE_SHADOW : style_ & ~STYLE_SHADOW);
}

void CFontRenderer::setOutline(bool on) {
  style_ = static_cast<uint8_t>(on ? style_ | STYLE_OUTLINE : style_ & ~STYLE_OUTLINE);
}

// Changes the charset of the renderer and of every source together, so codes and face names stay
// in one charset.
void CFontRenderer::setCharset(int charset) {
  charset_ = charset;
  for (auto& source : sources_) source->setCharset(charset);
}

// Returns an empty CClippedSurface when no face is selected, for code 0, for codes above 0xFFFF,
// or when rendering or allocation fails. The cache key covers face, all three colours, style, size
// and code, so the same glyph in another colour is a separate entry.
CFontRenderer::CClippedSurface CFontRenderer::renderGlyph(uint32_t code, uint32_t color, uint32_t shadowColor,
                                                          uint32_t outlineColor) {
  if (!current_ || code == 0 || code > 0xFFFF) return CClippedSurface();
  CGlyphCache& cache = CGlyphCache::instance();
  const CGlyphCache::CKey key{faceId_, color, shadowColor, outlineColor, CGlyphCache::makeKey(style_, size_, code)};
  if (const CClippedSurface* hit = cache.find(key)) return *hit;

  CFont::CGlyph glyph;
  if (current_->render(code, glyph)) return CClippedSurface();

  CGlyphStyle style;
  style.shadow = (style_ & STYLE_SHADOW) != 0;
  style.outline = (style_ & STYLE_OUTLINE) != 0;
  style.underline = (style_ & STYLE_UNDERLINE) != 0;
  style.strikeout = (style_ & STYLE_STRIKEOUT) != 0;
  style.underlinePosition = current_->underlinePosition();
  style.underlineSize = current_->underlineSize();
  style.strikeoutPosition = current_->strikeoutPosition();
  style.strikeoutSize = current_->strikeoutSize();
  // glyphMargin adds room around the cell for the shadow and outline.
  const int width = glyph.cellWidth + glyphMargin(style);
  const int height = glyph.cellHeight + glyphMargin(style);
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return CClippedSurface();

  // Atlas space unless the byte limit is near or the image would not fit a
  // page; then a surface of its own.
  std::shared_ptr<ISurface> page;
  int x = 0;
  int y = 0;
  const bool ownSurface = cache.nearByteLimit() || width > kPageSize || height > kPageSize;
  if (ownSurface) {
    page = renderer_ ? renderer_->createSurface() : nullptr;
    if (!page || page->create(width, height, ISurface::PIXEL_A8R8G8B8)) return CClippedSurface();
  } else if (cache.atlas(size_ / 8, renderer_)->allocate(width, height, page, x, y)) {
    return CClippedSurface();
  }
  const CClippedSurface region(page, TRect<float>::fromSize(static_cast<float>(x), static_cast<float>(y),
                                                           static_cast<float>(width), static_cast<float>(height)));

  // A plain space still gets a cached region, but nothing is drawn into it, so it keeps the
  // zeroed, transparent pixels of a new page. Underline or strikeout still has to be drawn across
  // it.
  if (!isSpace(code, charset_) || style.underline || style.strikeout) {
    page->lock();
    uint8_t* first = page->scanline(y);
    if (!first || page->bytesPerPixel() != 4) return CClippedSurface();
    composeGlyph(glyph, style, color, shadowColor, outlineColor, first + static_cast<size_t>(x) * 4, page->pitch(),
                 width, height);
  }
  cache.insert(key, region);
  return region;
}

}  // namespace velkora

/*
 * Serves glyphs of a pre-rendered font. select picks the face-and-size file and reads its metrics,
 * and render opens one glyph's entry through the CRenderedFontFile member and decodes it into a
 * reused surface with the image loaders. Both return true on failure. A selection is stored only
 * once its file is recognised, and render reopens the file by the stored name, so a failed select
 * leaves the earlier one in effect.
 */
#include "text/rendered_font.h"

#include "encoding/charset.h"
#include "file/file.h"
#include "image/image_loaders.h"

namespace velkora {

// An oversized request gets a 0 by 0 surface and true, the failure result; render also refuses a
// glyph with a zero side.
bool CRenderedFont::CGlyphSurface::create(int width, int height, int pixelBits, uint32_t flags) {
  if (width > kMaxGlyphSide || height > kMaxGlyphSide) {
    CSurface::create(0, 0, pixelBits, flags);
    return true;
  }
  return CSurface::create(width, height, pixelBits, flags);
}

CRenderedFont::CRenderedFont(std::shared_ptr<CFileFactory> files)
    : files_(files), loaders_(createEngineImageLoaders(files)), file_(files) {}

CRenderedFont::~CRenderedFont() = default;

std::string CRenderedFont::fileNameFor(const std::string& face, int size) {
  return face + "_" + std::to_string(size) + ".rft";
}

bool CRenderedFont::select(const std::string& face, int charsetCode, int size, bool bold, bool italic,
                           bool monochrome) {
  if (face.empty() || size <= 0) return true;
  const std::string name = fileNameFor(face, size);
  // The same file is already selected: nothing is reread and select succeeds.
  if (!name_.empty() && name == name_) return false;

  int metrics[4] = {0, 0, 0, 0};
  bool color32 = false;
  if (!file_.openGlyph(name, 0)) {
    // Only an "rft3" file has an entry for code 0: its header.
    const int64_t length = file_.size();
    // size() here is the length of the header entry, capped before the string is allocated.
    if (length < 0 || length > CRenderedFontFile::kMaxHeaderSize) return true;
    std::string text(static_cast<size_t>(length), '\0');
    if (file_.read(text.data(), text.size()) != text.size()) return true;
    const CRenderedFontHeader header = parseRenderedFontHeader(text);
    metrics[0] = header.strikeoutSize;
    metrics[1] = header.strikeoutPosition;
    metrics[2] = header.underlineSize;
    metrics[3] = header.underlinePosition;
    color32 = header.color32;
  } else if (!file_.openGlyph(name, 'A')) {
    color32 = file_.isColor32();
  } else {
    return true;
  }
  name_ = name;
  size_ = size;
  color32_ = color32;
  strikeoutSize_ = metrics[0];
  strikeoutPosition_ = metrics[1];
  underlineSize_ = metrics[2];
  underlinePosition_ = metrics[3];
  return false;
}

bool CRenderedFont::render(uint32_t code, CGlyph& out) {
  if (name_.empty()) return true;
  if (file_.openGlyph(name_, code)) {
    out = CGlyph();
    out.cellHeight = size_;
    // Spaces have no image: code 32 at size 15 is (15 + 1) / 2 = 8 wide.
    if (code == 0x20) {
      out.cellWidth = (size_ + 1) / 2;
      return false;
    }
    if (code == 0x3000 || (charset_ == kCharsetShiftJis && code == 0x8140)) {
      out.cellWidth = size_;
      return false;
    }
    return true;
  }
  // The loaders see only this glyph's bytes, because file_ confines reads and seeks to them.
  if (loaders_->load(glyph_, file_) || glyph_.width() <= 0 || glyph_.height() <= 0) return true;
  out = CGlyph();
  // out.bits points into glyph_, which the next render loads again.
  out.bits = glyph_.scanline(0);
  out.cellWidth = out.width = glyph_.width();
  out.cellHeight = out.height = glyph_.height();
  // The decoded format decides, whatever the file claims: an 8-bit font
  // whose image decodes to 32 bits is still read within its pixels.
  out.bytesPerPixel = glyph_.bytesPerPixel();
  out.pitch = glyph_.pitch();
  return false;
}

}  // namespace velkora

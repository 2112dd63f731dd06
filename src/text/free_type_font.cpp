#include "text/free_type_font.h"

#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "file/file.h"

namespace velkora {

namespace {

// A glyph bitmap larger than this in either direction is refused: no sane
// glyph at 255 pixels comes near it, and a hostile font could otherwise
// make us copy and composite huge bitmaps.
constexpr int kMaxRasterSide = 4096;

// Face name -> the shared face. Frame thread only.
std::map<std::string, std::shared_ptr<CFreeTypeFont::COneFont>>& sharedFaces() {
  static std::map<std::string, std::shared_ptr<CFreeTypeFont::COneFont>> faces;
  return faces;
}

// Font units to whole pixels at the face's current scale, truncated toward
// zero (26.6 fixed point in between).
int unitsToPixels(FT_Face face, long units) {
  const FT_Long v = FT_MulFix(units, face->size->metrics.y_scale);
  return static_cast<int>(v / 64);
}

// A thickness in pixels: rounded, and at least 1 when the face gives one.
int thicknessToPixels(FT_Face face, long units) {
  if (units <= 0) return 0;
  const FT_Long v = FT_MulFix(units, face->size->metrics.y_scale);
  return std::max(1, static_cast<int>((v + 32) / 64));
}

// Copies FreeType's bitmap as top-down 8-bit coverage.
bool copyBitmap(FT_Library library, const FT_Bitmap& bitmap, CFreeTypeFont::CRaster& out) {
  const int width = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  if (width > kMaxRasterSide || rows > kMaxRasterSide) return true;
  out.width = width;
  out.rows = rows;
  // Every byte is written below: no need to clear them first.
  out.bits.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
  if (width == 0 || rows == 0) return false;
  if (!bitmap.buffer) return true;

  // Row r of the image, whatever the sign of the pitch (negative pitches
  // store rows bottom-up).
  auto rowOf = [](const FT_Bitmap& b, int r) {
    const int pitch = b.pitch;
    const uint8_t* first = pitch >= 0 ? b.buffer : b.buffer + static_cast<std::ptrdiff_t>(-pitch) * (b.rows - 1);
    return first + static_cast<std::ptrdiff_t>(pitch) * r;
  };

  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY: {
      const int grays = std::max<int>(bitmap.num_grays, 2);
      for (int r = 0; r < rows; ++r) {
        const uint8_t* src = rowOf(bitmap, r);
        uint8_t* dst = &out.bits[static_cast<size_t>(r) * width];
        if (grays == 256) {
          std::memcpy(dst, src, static_cast<size_t>(width));
        } else {
          for (int x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(std::min(255, src[x] * 255 / (grays - 1)));
        }
      }
      return false;
    }
    case FT_PIXEL_MODE_MONO:
      for (int r = 0; r < rows; ++r) {
        const uint8_t* src = rowOf(bitmap, r);
        uint8_t* dst = &out.bits[static_cast<size_t>(r) * width];
        for (int x = 0; x < width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
      return false;
    case FT_PIXEL_MODE_BGRA:
      for (int r = 0; r < rows; ++r) {
        const uint8_t* src = rowOf(bitmap, r);
        uint8_t* dst = &out.bits[static_cast<size_t>(r) * width];
        for (int x = 0; x < width; ++x) dst[x] = src[x * 4 + 3];
      }
      return false;
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4: {
      FT_Bitmap converted;
      FT_Bitmap_Init(&converted);
      bool failed = FT_Bitmap_Convert(library, &bitmap, &converted, 1) != 0;
      if (!failed) {
        converted.num_grays = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY2 ? 4 : 16;
        failed = copyBitmap(library, converted, out);
      }
      FT_Bitmap_Done(library, &converted);
      return failed;
    }
    default:
      return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// COneFont

std::shared_ptr<CFreeTypeFont::COneFont> CFreeTypeFont::COneFont::open(
    std::shared_ptr<const std::vector<uint8_t>> bytes, int faceIndex) {
  if (!bytes || bytes->empty()) return nullptr;
  std::shared_ptr<COneFont> font(new COneFont());
  if (FT_Init_FreeType(&font->library_) != 0) {
    font->library_ = nullptr;
    return nullptr;
  }
  font->bytes_ = std::move(bytes);
  if (FT_New_Memory_Face(font->library_, font->bytes_->data(), static_cast<FT_Long>(font->bytes_->size()),
                         faceIndex, &font->face_) != 0) {
    font->face_ = nullptr;
    return nullptr;
  }
  return font;
}

CFreeTypeFont::COneFont::~COneFont() {
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool CFreeTypeFont::COneFont::applySize(int size) {
  if (size == appliedSize_) return false;
  if (size <= 0) return true;
  request_.type = FT_SIZE_REQUEST_TYPE_CELL;
  request_.width = 0;
  request_.height = static_cast<FT_Long>(size) * 64;
  request_.horiResolution = 0;
  request_.vertResolution = 0;
  if (FT_Request_Size(face_, &request_) != 0) {
    // A bitmap-only face has fixed strikes: take the first one rather than
    // refusing the face.
    if (face_->num_fixed_sizes <= 0 || FT_Select_Size(face_, 0) != 0) return true;
  }
  appliedSize_ = size;
  return false;
}

int CFreeTypeFont::COneFont::ascent() const {
  if (!face_->size) return 0;
  if (face_->units_per_EM == 0) return static_cast<int>(face_->size->metrics.ascender / 64);
  return static_cast<int>(static_cast<long>(face_->ascender) * face_->size->metrics.y_ppem / face_->units_per_EM);
}

int CFreeTypeFont::COneFont::averageCharWidth() const {
  const FT_UInt space = FT_Get_Char_Index(face_, 0x20);
  if (space != 0 && FT_Load_Glyph(face_, space, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    return static_cast<int>(face_->glyph->advance.x >> 6);
  }
  return (appliedSize_ + 1) / 2;
}

void CFreeTypeFont::COneFont::decorations(int& strikeoutSize, int& strikeoutPosition, int& underlineSize,
                                          int& underlinePosition) const {
  strikeoutSize = strikeoutPosition = underlineSize = underlinePosition = 0;
  if (!face_->size || !FT_IS_SCALABLE(face_)) return;
  const int base = ascent();
  const int size = std::max(appliedSize_, 1);
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    strikeoutSize = thicknessToPixels(face_, os2->yStrikeoutSize);
    strikeoutPosition = base - unitsToPixels(face_, os2->yStrikeoutPosition);
  }
  long underlineTop = face_->underline_position;
  long underlineThickness = face_->underline_thickness;
  // The post table gives the top of the bar; FreeType's own field is the
  // centre of it.
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST))) {
    underlineTop = post->underlinePosition;
    underlineThickness = post->underlineThickness;
  }
  underlineSize = thicknessToPixels(face_, underlineThickness);
  underlinePosition = base - unitsToPixels(face_, underlineTop);
  // Keep the bar inside the size-high cell: CJK faces put it at the very
  // bottom of the em box, where rounding would push it out of the glyph.
  if (underlineSize > 0) underlinePosition = std::clamp(underlinePosition, 0, std::max(0, size - underlineSize));
  if (strikeoutSize > 0) strikeoutPosition = std::clamp(strikeoutPosition, 0, std::max(0, size - strikeoutSize));
}

uint32_t CFreeTypeFont::COneFont::glyphIndex(uint32_t unicode) const { return FT_Get_Char_Index(face_, unicode); }

bool CFreeTypeFont::COneFont::rasterize(uint32_t glyphIndex, bool embolden, bool oblique, CRaster& out) {
  if (!face_->size) return true;
  FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face_, glyphIndex, flags) != 0) {
    // Bitmap-only faces have no outlines to load.
    flags = FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(face_, glyphIndex, flags) != 0) return true;
  }
  FT_GlyphSlot slot = face_->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (oblique) FT_GlyphSlot_Oblique(slot);
    if (embolden) FT_GlyphSlot_Embolden(slot);
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return true;
  if (copyBitmap(library_, slot->bitmap, out)) return true;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.advance = static_cast<int>(slot->advance.x >> 6);
  return false;
}

// ---------------------------------------------------------------------------
// CFreeTypeFont

CFreeTypeFont::CFreeTypeFont(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}

CFreeTypeFont::~CFreeTypeFont() { release(); }

size_t CFreeTypeFont::sharedFaceCount() { return sharedFaces().size(); }

void CFreeTypeFont::release() {
  if (!font_) return;
  if (--font_->useCount <= 0) sharedFaces().erase(faceName_);
  font_.reset();
}

bool CFreeTypeFont::select(const std::string& face, int charsetCode, int size, bool bold, bool italic,
                           bool monochrome) {
  if (font_ && face == faceName_ && size == size_) return false;
  if (face.empty() || size <= 0) return true;

  std::shared_ptr<COneFont> font;
  auto& faces = sharedFaces();
  auto it = faces.find(face);
  if (it != faces.end()) {
    font = it->second;
  } else {
    if (!files_) return true;
    std::shared_ptr<CFile> file = files_->create();
    std::string bytes;
    if (!file || file->open(face) || readRemaining(*file, bytes)) return true;
    file->close();
    font = COneFont::open(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0);
    if (!font) return true;
  }
  if (font->applySize(size)) return true;

  if (font != font_) {
    release();
    faces[face] = font;
    ++font->useCount;
    font_ = font;
  }
  faceName_ = face;
  size_ = size;
  ascent_ = font_->ascent();
  font_->decorations(strikeoutSize_, strikeoutPosition_, underlineSize_, underlinePosition_);
  return false;
}

bool CFreeTypeFont::render(uint32_t code, CGlyph& out) {
  if (!font_) return true;
  // Another font may have applied its size to the shared face since.
  if (font_->applySize(size_)) return true;
  const uint32_t index = font_->glyphIndex(glyphCodeToUnicode(code, charset_));
  if (font_->rasterize(index, false, false, raster_)) return true;
  placeRaster(raster_, ascent_, size_, out);
  return false;
}

uint32_t glyphCodeToUnicode(uint32_t code, int charset) {
  if (charset != kCharsetShiftJis) return code;
  if (code < 0x80) return code;
  if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);
  if (code < 0x100) return code;
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  const std::u16string text = sjisToUtf16(std::string(bytes, 2));
  return text.empty() ? 0 : text[0];
}

void placeRaster(const CFreeTypeFont::CRaster& raster, int ascent, int size, CFont::CGlyph& out) {
  out.bits = raster.bits.empty() ? nullptr : raster.bits.data();
  out.x = std::max(raster.left, 0);
  out.y = std::max(ascent - raster.top, 0);
  out.width = raster.width;
  out.height = raster.rows;
  // A bitmap starting left of the pen is moved to x = 0; measuring its right
  // edge from there keeps it whole inside the cell.
  out.cellWidth = std::max(raster.advance, out.x + raster.width);
  out.cellHeight = std::max(size, out.y + raster.rows);
  out.bytesPerPixel = 1;
  out.pitch = raster.width;
}

}  // namespace velkora

/*
 * Loads installed fonts through FreeType and shares each face file among the CSystemFont objects
 * that selected it, keyed by path and face index with a use count. select locates the file, loads
 * or reuses the face and copies its metrics. render maps the code to a glyph, may swap in a GSUB
 * vertical form, rasterises it and rotates upright vertical glyphs into their cell.
 */
#include "text/system_font.h"

#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_TABLES_H

#include <map>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "platform/system_font_lookup.h"

namespace velkora {

// One installed face file, shared by every system font using it.
struct CSystemFont::CSharedFace {
  std::string key;
  std::shared_ptr<CFreeTypeFont::COneFont> font;
  bool verticalLoaded = false;
  VerticalSubstitutions vertical;
  // Counts the CSystemFont objects holding this face; the map entry is removed when it reaches 0.
  int useCount = 0;

  const VerticalSubstitutions& verticalForms() {
    if (!verticalLoaded) {
      // Set before loading, so a face without a usable GSUB table is not read again.
      verticalLoaded = true;
      FT_ULong length = 0;
      FT_Face face = font->face();
      // The first call, with no buffer, only reports the table's length.
      if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0) {
        std::vector<uint8_t> table(length);
        if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, table.data(), &length) == 0) {
          parseVerticalSubstitutions(table.data(), table.size(), vertical);
        }
      }
    }
    return vertical;
  }
};

namespace {

// "path#index" -> face. Frame thread only.
std::map<std::string, std::shared_ptr<CSystemFont::CSharedFace>>& sharedFaces() {
  static std::map<std::string, std::shared_ptr<CSystemFont::CSharedFace>> faces;
  return faces;
}

}  // namespace

CSystemFont::CSystemFont() = default;

CSystemFont::~CSystemFont() { release(); }

size_t CSystemFont::sharedFaceCount() { return sharedFaces().size(); }

void CSystemFont::release() {
  if (!face_) return;
  if (--face_->useCount <= 0) sharedFaces().erase(face_->key);
  face_.reset();
}

bool CSystemFont::select(const std::string& face, int charsetCode, int size, bool bold, bool italic,
                         bool monochrome) {
  // Same face, size and style as now: nothing to do.
  if (face_ && face == faceName_ && size == size_ && bold == bold_ && italic == italic_) return false;
  if (face.empty() || size <= 0) return true;

  std::string family = charsetToUtf8(face, charset_);
  // A leading '@' asks for vertical text: "@Name" looks up Name and sets vertical_.
  const bool vertical = !family.empty() && family[0] == '@';
  if (vertical) family.erase(0, 1);
  platform::SystemFontFile file;
  if (platform::findSystemFont(family, bold, italic, file)) return true;

  const std::string key = file.path + "#" + std::to_string(file.faceIndex);
  std::shared_ptr<CSharedFace> shared;
  auto& faces = sharedFaces();
  auto it = faces.find(key);
  if (it != faces.end()) {
    shared = it->second;
  } else {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (platform::readSystemFontFile(file.path, *bytes)) return true;
    auto font = CFreeTypeFont::COneFont::open(std::move(bytes), file.faceIndex);
    if (!font) return true;
    shared = std::make_shared<CSharedFace>();
    shared->key = key;
    shared->font = std::move(font);
  }
  // Failures before here leave the current selection and its use count untouched.
  if (shared->font->applySize(size)) return true;

  // Selecting the same shared face again keeps its count; otherwise the old face is released and
  // this one is registered.
  if (shared != face_) {
    release();
    faces[key] = shared;
    ++shared->useCount;
    face_ = shared;
  }
  faceName_ = face;
  size_ = size;
  bold_ = bold;
  italic_ = italic;
  embolden_ = file.syntheticBold;
  oblique_ = file.syntheticItalic;
  vertical_ = vertical;
  ascent_ = face_->font->ascent();
  averageCharWidth_ = face_->font->averageCharWidth();
  face_->font->decorations(strikeoutSize_, strikeoutPosition_, underlineSize_, underlinePosition_);
  return false;
}

bool CSystemFont::render(uint32_t code, CGlyph& out) {
  if (!face_) return true;
  CFreeTypeFont::COneFont& font = *face_->font;
  // Another font sharing this face may have set a different size since.
  if (font.applySize(size_)) return true;
  uint32_t index = font.glyphIndex(glyphCodeToUnicode(code, charset_));
  const bool upright = vertical_ && isFullWidthForVertical(code, charset_);
  // Index 0 is FreeType's missing glyph, which gets no vertical form.
  if (upright && index != 0) {
    const VerticalSubstitutions& forms = face_->verticalForms();
    auto it = forms.find(index);
    if (it != forms.end()) index = it->second;
  }
  if (font.rasterize(index, embolden_, oblique_, raster_)) return true;

  // An empty raster is a space: with averageCharWidth_ 7, code 32 is 7 wide and the full-width
  // space 14; any other empty glyph fails.
  if (raster_.width == 0 || raster_.rows == 0) {
    out = CGlyph();
    out.cellHeight = size_;
    if (code == 0x20) {
      out.cellWidth = averageCharWidth_;
      return false;
    }
    if (code == 0x3000 || (charset_ == kCharsetShiftJis && code == 0x8140)) {
      out.cellWidth = averageCharWidth_ * 2;
      return false;
    }
    return true;
  }

  placeRaster(raster_, ascent_, size_, out);
  if (upright) {
    // The placed glyph is rotated into rotated_, and out's position, size and cell are rewritten
    // from the result.
    rotateIntoVerticalCell(raster_.bits.data(), out.x, out.y, out.width, out.height, size_, rotated_, out.x, out.y,
                           out.width, out.height, out.cellWidth, out.cellHeight);
    out.bits = rotated_.data();
    out.pitch = out.width;
  }
  return false;
}

}  // namespace velkora

// Finding the file of an installed font family, for the system-font source
// of the glyph renderer (text/system_font.h).
//
// A family name (UTF-8) is looked up among the installed faces through
// fontconfig, comparing every name a face carries (its Japanese and English
// family names alike) without regard to letter case or blanks, as font
// pickers do. When no installed family has that name, the names Japanese
// games ask for most are answered by the free faces of this platform:
//   "ＭＳ ゴシック", "MS Gothic"                  -> IPAGothic
//   "ＭＳ 明朝", "MS Mincho"                      -> IPAMincho
//   "ＭＳ Ｐゴシック", "MS PGothic", "MS UI Gothic" -> IPAPGothic, else IPAGothic
//   "ＭＳ Ｐ明朝", "MS PMincho"                    -> IPAPMincho, else IPAMincho
// Any other unknown name is refused, like a face that is not installed.
//
// Among the faces of a family the one matching the bold and italic request
// is chosen; when the family has no such face, its regular face is returned
// with the synthetic flags set, and the caller emboldens or slants the
// outlines itself (what a desktop does for a family with one face).
//
// Results are remembered for the whole process. The font list is read once,
// on first use; fonts installed later are not seen. Safe to call from any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkora::platform {

struct SystemFontFile {
  std::string path;       // file system path (UTF-8)
  int faceIndex = 0;      // face within a collection file
  bool syntheticBold = false;
  bool syntheticItalic = false;
};

// Returns true on failure: no installed family has that name and no alias
// above leads to one.
bool findSystemFont(const std::string& familyUtf8, bool bold, bool italic, SystemFontFile& out);

// Reads a font file found by findSystemFont whole. Returns true on failure.
bool readSystemFontFile(const std::string& path, std::vector<uint8_t>& out);

}  // namespace velkora::platform

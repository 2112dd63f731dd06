// CRenderedFontFile: one glyph of a pre-rendered font file (".rft") seen as
// a file of its own, so that the ordinary image loaders decode it.
//
// An ".rft" file holds one face at one size: a 4-byte magic, a directory of
// 8-byte entries (u32 offset from the start of the file, u32 size; little
// endian), one entry for every code of the version's code ranges in order,
// and the glyph images (any format the image loaders read) wherever the
// entries point. Versions:
//   "rft0"  Shift_JIS, 8-bit, ranges starting 0x8141 (no full-width space)
//   "rft1"  Shift_JIS, 8-bit
//   "rft2"  Shift_JIS, 32-bit colour
//   "rft3"  an INI header (section FONT) in the entry of code 0 chooses the
//           charset (CHARSET=UTF-8 for UTF-16 code units), the colour depth
//           (COLOR_32) and the underline and strikeout metrics.
// rangesFor() gives the exact ranges.
//
// Use: openGlyph(name, code) (true = no such file, unknown magic, code
// without an entry, or an entry pointing outside the file), then read/seek
// within the glyph's bytes: positions are relative to the glyph's first
// byte and reads stop at its last. Opening the next glyph of the same file
// reuses the open file.
//
// Input is untrusted: every size read from the file is checked against the
// file's real size before anything is read or allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"

namespace velkora {

class CRenderedFontFile : public CFile {
 public:
  struct CRange {
    uint32_t low;
    uint32_t high;  // inclusive
  };
  enum : int { VERSION_0 = 0, VERSION_1 = 1, VERSION_3 = 3 };

  explicit CRenderedFontFile(std::shared_ptr<CFileFactory> files);
  ~CRenderedFontFile() override;

  // Opens name (or name + ".rft" when name is missing), checks the magic,
  // finds code's entry and positions the file at the glyph's first byte.
  // Returns true on failure.
  bool openGlyph(const std::string& name, uint32_t code);

  // What the open file is: VERSION_0, VERSION_1 ("rft1" and "rft2") or
  // VERSION_3; the colour flag of "rft2"; the charset of its code ranges
  // (kCharsetShiftJis or kCharsetUtf8).
  int version() const { return version_; }
  bool isColor32() const { return color32_; }
  int fileCharset() const { return fileCharset_; }

  // The code ranges of a version (the charset matters for VERSION_3 only).
  static const std::vector<CRange>& rangesFor(int version, int charset);
  // The directory index of code, or -1 when it has no entry.
  static int64_t entryIndex(int version, int charset, uint32_t code);
  // Forgets the charsets of the "rft3" headers read so far (tests and
  // fuzzing, where one name stands for many different files).
  static void forgetHeaders();
  // Largest header text read from an "rft3" file.
  static constexpr uint32_t kMaxHeaderSize = 1 << 20;

  // CFile, over the current glyph. open(name) is refused: use openGlyph.
  std::shared_ptr<CFile> clone(bool copyState) const override;
  bool open(const std::string& name) override { return true; }
  size_t read(void* buffer, size_t count) override;
  int seek(int64_t offset, int origin) override;
  int64_t tell() override;
  int64_t size() override;
  int close() override;

 private:
  bool openFile(const std::string& name);
  bool readHeaderCharset();
  bool readU32(int64_t at, uint32_t& out);

  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<CFile> file_;  // the whole ".rft" file
  std::string openName_;         // the name openGlyph was given for file_
  int64_t fileSize_ = -1;
  int version_ = VERSION_1;
  bool color32_ = false;
  int fileCharset_ = 0;
  bool glyphOpen_ = false;
  int64_t glyphOffset_ = 0;
  int64_t glyphSize_ = 0;
  int64_t position_ = 0;  // within the glyph
};

// Parsed "rft3" header: the metrics in pixels and the colour flag.
struct CRenderedFontHeader {
  bool utf8 = false;
  int strikeoutSize = 0;
  int strikeoutPosition = 0;
  int underlineSize = 0;
  int underlinePosition = 0;
  bool color32 = false;
};
CRenderedFontHeader parseRenderedFontHeader(const std::string& text);

}  // namespace velkora

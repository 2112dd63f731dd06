/*
 * Presents one glyph of an ".rft" font as a file. openGlyph opens the whole file through the
 * factory on first use or when the name changes, and checks the magic. For "rft3" it also reads
 * the header's charset, which is cached per name. It then maps the code to its directory entry
 * through the version's ranges and records the glyph's offset and length. read, seek, tell and
 * size then work relative to that glyph. Offsets and lengths taken from the file are checked
 * against fileSize_ before use.
 */
#include "text/rendered_font_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/ini.h"
#include "encoding/charset.h"
#include "script/script_block.h"

namespace velkora {

namespace {

// Directory layouts, one entry per code in list order; the "rft3" lists begin with code 0, which
// is the header's entry.
const std::vector<CRenderedFontFile::CRange> kRanges0 = {
    {0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
const std::vector<CRenderedFontFile::CRange> kRanges1 = {
    {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
const std::vector<CRenderedFontFile::CRange> kRanges3Sjis = {
    {0x0000, 0x0000}, {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
const std::vector<CRenderedFontFile::CRange> kRanges3Utf8 = {
    {0x0000, 0x0000}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};

// The charset of every "rft3" file read so far, by the name it was opened
// with: its header is parsed once per run. Frame thread only.
std::map<std::string, int>& headerCharsets() {
  static std::map<std::string, int> charsets;
  return charsets;
}

// Little endian: the bytes 0x10, 0, 0, 0 give 16.
uint32_t readLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void CRenderedFontFile::forgetHeaders() { headerCharsets().clear(); }

CRenderedFontFile::CRenderedFontFile(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}

CRenderedFontFile::~CRenderedFontFile() { close(); }

const std::vector<CRenderedFontFile::CRange>& CRenderedFontFile::rangesFor(int version, int charset) {
  if (version == VERSION_0) return kRanges0;
  if (version == VERSION_3) return charset == kCharsetUtf8 ? kRanges3Utf8 : kRanges3Sjis;
  // Any other version, including "rft1" and "rft2", uses kRanges1.
  return kRanges1;
}

int64_t CRenderedFontFile::entryIndex(int version, int charset, uint32_t code) {
  int64_t before = 0;
  // Indexes run through the ranges in order: with kRanges1, code 0x41 is 0x41 - 0x21 = 32, and
  // 0xA1 comes right after the first range's 94 codes, at 94.
  for (const CRange& r : rangesFor(version, charset)) {
    if (code >= r.low && code <= r.high) return before + (code - r.low);
    before += static_cast<int64_t>(r.high - r.low) + 1;
  }
  return -1;
}

bool CRenderedFontFile::readU32(int64_t at, uint32_t& out) {
  if (at < 0 || at + 4 > fileSize_ || file_->seek(at, SEEK_SET) != 0) return true;
  uint8_t bytes[4];
  if (file_->read(bytes, 4) != 4) return true;
  out = readLe32(bytes);
  return false;
}

bool CRenderedFontFile::openFile(const std::string& name) {
  // Any earlier file is closed first, so after a failure nothing stays open.
  close();
  if (!files_) return true;
  std::shared_ptr<CFile> file = files_->create();
  if (!file) return true;
  // open returns true on failure: the bare name is tried first, then with ".rft" appended.
  if (file->open(name) && file->open(name + ".rft")) return true;
  file_ = std::move(file);
  fileSize_ = file_->size();
  char magic[4];
  // Accepts "rft0" through "rft3"; a shorter file or any other magic fails and is closed.
  if (fileSize_ < 4 || file_->seek(0, SEEK_SET) != 0 || file_->read(magic, 4) != 4 ||
      std::memcmp(magic, "rft", 3) != 0 || magic[3] < '0' || magic[3] > '3') {
    close();
    return true;
  }
  color32_ = magic[3] == '2';
  // Both '1' and '2' map to VERSION_1; only '2' sets the colour flag.
  version_ = magic[3] == '0' ? VERSION_0 : magic[3] == '3' ? VERSION_3 : VERSION_1;
  fileCharset_ = kCharsetShiftJis;
  // openName_ keeps the name as given, for reuse checks and the header cache; name_ is the name
  // the inner file reports.
  openName_ = name;
  name_ = file_->name();
  if (version_ == VERSION_3 && readHeaderCharset()) {
    close();
    return true;
  }
  return false;
}

bool CRenderedFontFile::readHeaderCharset() {
  auto& known = headerCharsets();
  // A name seen before skips the header read, so tests that reuse one name for different files
  // call forgetHeaders.
  auto it = known.find(openName_);
  if (it != known.end()) {
    fileCharset_ = it->second;
    return false;
  }
  // The header's entry is the first of the directory in both charsets.
  uint32_t offset = 0;
  uint32_t length = 0;
  if (readU32(4, offset) || readU32(8, length)) return true;
  // The sum is taken in 64 bits, so offset + length cannot wrap.
  if (length > kMaxHeaderSize || static_cast<int64_t>(offset) + length > fileSize_) return true;
  std::string text(length, '\0');
  if (file_->seek(offset, SEEK_SET) != 0 || file_->read(text.data(), length) != length) return true;
  fileCharset_ = parseRenderedFontHeader(text).utf8 ? kCharsetUtf8 : kCharsetShiftJis;
  known.emplace(openName_, fileCharset_);
  return false;
}

bool CRenderedFontFile::openGlyph(const std::string& name, uint32_t code) {
  glyphOpen_ = false;
  // The same name reuses the open file; a different name, or no open file, goes through openFile.
  if (!file_ || name != openName_) {
    if (openFile(name)) return true;
  }
  const int64_t index = entryIndex(version_, fileCharset_, code);
  if (index < 0) return true;
  // The directory starts after the 4-byte magic, at 8 bytes per entry: index 32 is at 4 + 8 * 32 =
  // 260.
  const int64_t entry = 4 + 8 * index;
  uint32_t offset = 0;
  uint32_t length = 0;
  if (readU32(entry, offset) || readU32(entry + 4, length)) return true;
  // A glyph must lie inside the file: a truncated file or a bad entry fails
  // here instead of yielding short reads.
  if (static_cast<int64_t>(offset) + length > fileSize_) return true;
  if (file_->seek(offset, SEEK_SET) != 0) return true;
  // Only now is a glyph open; every failure above leaves glyphOpen_ false.
  glyphOffset_ = offset;
  glyphSize_ = length;
  position_ = 0;
  glyphOpen_ = true;
  return false;
}

std::shared_ptr<CFile> CRenderedFontFile::clone(bool copyState) const {
  auto copy = std::make_shared<CRenderedFontFile>(files_);
  copy->setCharset(charset_);
  // Without state, or with no file open, the copy has only the factory and charset and must call
  // openGlyph itself.
  if (copyState && file_) {
    copy->file_ = file_->clone(true);
    copy->openName_ = openName_;
    copy->name_ = name_;
    copy->fileSize_ = fileSize_;
    copy->version_ = version_;
    copy->color32_ = color32_;
    copy->fileCharset_ = fileCharset_;
    copy->glyphOpen_ = glyphOpen_;
    copy->glyphOffset_ = glyphOffset_;
    copy->glyphSize_ = glyphSize_;
    copy->position_ = position_;
  }
  return copy;
}

size_t CRenderedFontFile::read(void* buffer, size_t count) {
  if (!glyphOpen_ || count == 0 || position_ >= glyphSize_) return 0;
  // Clamped to the glyph: with glyphSize_ 100 and position_ 90, a read of 50 yields at most 10.
  const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), glyphSize_ - position_));
  // The inner file is seeked again on each read, because seek only moves position_.
  if (file_->seek(glyphOffset_ + position_, SEEK_SET) != 0) return 0;
  const size_t got = file_->read(buffer, n);
  position_ += static_cast<int64_t>(got);
  return got;
}

int CRenderedFontFile::seek(int64_t offset, int origin) {
  if (!glyphOpen_) return -1;
  int64_t base = 0;
  if (origin == SEEK_CUR) base = position_;
  else if (origin == SEEK_END) base = glyphSize_;
  else if (origin != SEEK_SET) return -1;
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) return -1;
  const int64_t target = base + offset;
  // Nothing outside the glyph is reachable.
  if (target < 0 || target > glyphSize_) return -1;
  position_ = target;
  return 0;
}

int64_t CRenderedFontFile::tell() { return glyphOpen_ ? position_ : -1; }

int64_t CRenderedFontFile::size() { return glyphOpen_ ? glyphSize_ : -1; }

int CRenderedFontFile::close() {
  const bool wasOpen = file_ != nullptr;
  if (file_) file_->close();
  file_.reset();
  openName_.clear();
  name_.clear();
  fileSize_ = -1;
  glyphOpen_ = false;
  glyphOffset_ = glyphSize_ = position_ = 0;
  return wasOpen ? 0 : -1;
}

CRenderedFontHeader parseRenderedFontHeader(const std::string& text) {
  CIni ini;
  ini.parseDetected(text);
  CRenderedFontHeader header;
  // Any CHARSET other than exactly UTF-8 means Shift_JIS; COLOR_32 counts as set when nonzero.
  header.utf8 = ini.get("FONT", "CHARSET") == "UTF-8";
  header.strikeoutSize = parseInt(ini.get("FONT", "STRIKEOUT_SIZE"));
  header.strikeoutPosition = parseInt(ini.get("FONT", "STRIKEOUT_POSITION"));
  header.underlineSize = parseInt(ini.get("FONT", "UNDERSCORE_SIZE"));
  header.underlinePosition = parseInt(ini.get("FONT", "UNDERSCORE_POSITION"));
  header.color32 = parseInt(ini.get("FONT", "COLOR_32")) != 0;
  return header;
}

}  // namespace velkora

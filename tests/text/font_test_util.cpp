/*
 * Test helpers: an in-memory file factory, paths to the installed IPA fonts found through the
 * system font lookup, a font source that returns one fixed bitmap for any code, and small wrappers
 * for reading surface pixels and running the velkora-rft tool. Every file the factory creates
 * holds shared pointers to the factory's name-to-bytes map and its per-name open counter. So add()
 * and remove() on the factory are seen by later open() calls, and opens() counts the open() calls
 * of every file it made. Problems are recorded as non-fatal gtest failures, and the helper still
 * returns a value.
 */
#include "text/font_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/system_font_lookup.h"
#include "support/test_support.h"

namespace velkora::test {

namespace {

// A CFile over the factory's shared map: open() copies a name's bytes, and reads and seeks then
// work on that private copy, so later changes to the map do not reach a file that is already open.
class CMemoryFile : public CFile {
 public:
  CMemoryFile(std::shared_ptr<std::map<std::string, std::string>> files, std::shared_ptr<std::map<std::string, int>> opens)
      : files_(std::move(files)), opens_(std::move(opens)) {}

  // With copyState false the clone shares only the two maps and starts closed; with true it also
  // takes the open bytes and the read position.
  std::shared_ptr<CFile> clone(bool copyState) const override {
    auto copy = std::make_shared<CMemoryFile>(files_, opens_);
    if (copyState) {
      copy->bytes_ = bytes_;
      copy->name_ = name_;
      copy->position_ = position_;
      copy->open_ = open_;
    }
    return copy;
  }
  // Every request is counted before the lookup, found or not. Like the other sources here it
  // returns false on success and true when the name is missing, and a missing name leaves the file
  // closed.
  bool open(const std::string& name) override {
    close();
    ++(*opens_)[name];
    auto it = files_->find(name);
    if (it == files_->end()) return true;
    bytes_ = it->second;
    name_ = name;
    position_ = 0;
    open_ = true;
    return false;
  }
  size_t read(void* buffer, size_t count) override {
    if (!open_ || position_ >= bytes_.size()) return 0;
    // Reads stop at the end: at position 8 of 10 bytes, a request for 5 gives 2.
    const size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  // Any origin other than SEEK_CUR or SEEK_END counts from 0. Positions past the end are accepted
  // and just make read() return 0; only a negative result is refused.
  int seek(int64_t offset, int origin) override {
    if (!open_) return -1;
    const int64_t base = origin == SEEK_CUR ? static_cast<int64_t>(position_)
                         : origin == SEEK_END ? static_cast<int64_t>(bytes_.size())
                                              : 0;
    if (base + offset < 0) return -1;
    position_ = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t tell() override { return open_ ? static_cast<int64_t>(position_) : -1; }
  int64_t size() override { return open_ ? static_cast<int64_t>(bytes_.size()) : -1; }
  // Returns -1 when nothing was open and 0 after closing an open file.
  int close() override {
    name_.clear();
    if (!open_) return -1;
    open_ = false;
    bytes_.clear();
    return 0;
  }

 private:
  std::shared_ptr<std::map<std::string, std::string>> files_;
  std::shared_ptr<std::map<std::string, int>> opens_;
  std::string bytes_;
  size_t position_ = 0;
  bool open_ = false;
};

// findSystemFont returns true on failure; the test is then marked failed but goes on with an empty
// path.
std::string installedPath(const char* family) {
  platform::SystemFontFile file;
  if (platform::findSystemFont(family, false, false, file)) {
    ADD_FAILURE() << family << " is not installed (fonts-ipafont-gothic / fonts-ipafont-mincho)";
    return std::string();
  }
  return file.path;
}

}  // namespace

// Each file gets the same two shared maps.
std::shared_ptr<CFile> CMemoryFileFactory::create() { return std::make_shared<CMemoryFile>(files_, opens_); }

// Names that were never opened give 0.
int CMemoryFileFactory::opens(const std::string& name) const {
  auto it = opens_->find(name);
  return it == opens_->end() ? 0 : it->second;
}

std::string ipaGothicPath() { return installedPath("IPAGothic"); }
std::string ipaMinchoPath() { return installedPath("IPAMincho"); }

std::shared_ptr<CMemoryRenderer> makeRenderer() { return std::make_shared<CMemoryRenderer>(64, 64); }

// The pitch equals the width because every pixel is one byte.
CFixedFont::CFixedFont(int cellWidth, int cellHeight, int x, int y, int width, int height, std::vector<uint8_t> bits)
    : bits_(std::move(bits)) {
  glyph_.cellWidth = cellWidth;
  glyph_.cellHeight = cellHeight;
  glyph_.x = x;
  glyph_.y = y;
  glyph_.width = width;
  glyph_.height = height;
  glyph_.bytesPerPixel = 1;
  glyph_.pitch = width;
}

// Only the face name decides the result. The charset, weight, style and monochrome arguments are
// ignored, and the size is only stored.
bool CFixedFont::select(const std::string& face, int, int size, bool, bool, bool) {
  if (face != acceptedFace) return true;
  size_ = size;
  return false;
}

// The code is ignored: every call bumps renders and hands out the same glyph. An empty bitmap
// becomes null bits, which gives a glyph with a cell but nothing to draw.
bool CFixedFont::render(uint32_t, CGlyph& out) {
  ++renders;
  out = glyph_;
  out.bits = bits_.empty() ? nullptr : bits_.data();
  return false;
}

void CFixedFont::setMetrics(int strikeoutSize, int strikeoutPosition, int underlineSize, int underlinePosition) {
  strikeoutSize_ = strikeoutSize;
  strikeoutPosition_ = strikeoutPosition;
  underlineSize_ = underlineSize;
  underlinePosition_ = underlinePosition;
}

// A negative value from pixel() marks a point outside the surface; the failure is recorded and the
// cast value is still returned.
uint32_t pixelAt(const ISurface& surface, int x, int y) {
  const int64_t v = surface.pixel(x, y);
  EXPECT_GE(v, 0) << "pixel (" << x << ", " << y << ") outside the surface";
  return static_cast<uint32_t>(v);
}

// The tool path is quoted for the shell. On a non-zero status, the captured output goes into the
// failure message.
int runRftTool(const std::string& arguments) {
  std::string output;
  const int status = runCommand(shellQuote(VELKORA_RFT_EXE) + " " + arguments, &output, true);
  if (status != 0) ADD_FAILURE() << "velkora-rft " << arguments << ": " << output;
  return status;
}

}  // namespace velkora::test

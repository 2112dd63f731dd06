/*
 * Implements the plain-file CFile over a C stdio stream held in a shared_ptr, so clones made with
 * copyState share one stream and one read position. The stream closes when its last holder lets
 * go. Opening converts the game name to an OS path in the object's charset, retrying with the
 * raw-byte form when that differs. Every accessor reports -1 or 0 when no stream is open.
 */
#include "file/file.h"

#include "encoding/charset.h"
#include "file/os_path.h"
#include "platform/fs.h"

namespace velkora {

CFile::CFile() : charset_(engineCharset()) {}

CFile::~CFile() = default;

std::shared_ptr<CFile> CFile::clone(bool copyState) const {
  auto copy = std::make_shared<CFile>();
  if (copyState) copy->copyStateFrom(*this);
  return copy;
}

void CFile::copyStateFrom(const CFile& other) {
  charset_ = other.charset_;
  stream_ = other.stream_;
  name_ = other.name_;
}

std::shared_ptr<std::FILE> CFile::openStream(const std::string& name, bool ignoreCase) const {
  if (name.empty()) return nullptr;
  std::string path = toOsPath(name, charset_);
  std::FILE* f = platform::openFile(path, "rb", ignoreCase);
  if (!f) {
    std::string raw = toOsPathRaw(name, charset_);
    if (raw != path) f = platform::openFile(raw, "rb", ignoreCase);
  }
  if (!f) return nullptr;
  // The deleter runs fclose once, when the last shared holder releases the stream.
  return std::shared_ptr<std::FILE>(f, [](std::FILE* stream) { std::fclose(stream); });
}

bool CFile::openPlainFile(const std::string& name, bool ignoreCase) {
  // Closing first means a failed open leaves the object closed; the name is set only after the
  // stream opened.
  close();
  stream_ = openStream(name, ignoreCase);
  if (!stream_) return true;
  name_ = name;
  return false;
}

// Plain opens allow any letter case in the name.
bool CFile::open(const std::string& name) { return openPlainFile(name, true); }

size_t CFile::read(void* buffer, size_t count) {
  if (!stream_ || count == 0) return 0;
  return std::fread(buffer, 1, count, stream_.get());
}

int CFile::seek(int64_t offset, int origin) {
  if (!stream_) return -1;
  return std::fseek(stream_.get(), static_cast<long>(offset), origin);
}

int64_t CFile::tell() {
  if (!stream_) return -1;
  return static_cast<int64_t>(std::ftell(stream_.get()));
}

// size seeks to the end and back, so the read position is unchanged afterwards; a failed tell or
// seek gives -1.
int64_t CFile::size() {
  if (!stream_) return -1;
  long here = std::ftell(stream_.get());
  if (here < 0 || std::fseek(stream_.get(), 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream_.get());
  std::fseek(stream_.get(), here, SEEK_SET);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

int CFile::close() {
  name_.clear();
  if (!stream_) return -1;
  // Other clones may still hold the stream; it closes with the last holder.
  stream_.reset();
  return 0;
}

std::shared_ptr<CFile> CFileFactory::create() { return std::make_shared<CFile>(); }

bool readRemaining(CFile& file, std::string& out) {
  out.clear();
  // tell() is -1 for a file of any kind (OS stream, archive entry, memory)
  // that is not open.
  if (file.tell() < 0) return true;
  // Reads in 64 KiB chunks until read returns 0. The loop ends at end of file and after a failed
  // read alike, and works for any subclass through the virtual read.
  char buffer[65536];
  for (;;) {
    size_t n = file.read(buffer, sizeof buffer);
    if (n == 0) break;
    out.append(buffer, n);
  }
  return false;
}

}  // namespace velkora

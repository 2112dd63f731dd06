// CFile and CFileFactory: the engine's file objects.
//
// Every game file (scripts, images, sounds, fonts, system.ini) is opened
// through a file object, never with fopen directly. CFile reads a plain file;
// CPackFile (file/pack_file.h) adds pack archives and CVelkoraPackFile
// (file/velkora_pack_file.h) adds magic paths. Loaders receive a
// CFileFactory and ask it for new objects, so they never pick the class.
//
// Use: open -> (read | seek | tell | size)* -> close (or destruction).
// open returns true on FAILURE; a failed open leaves the object closed.
// Names are byte strings in the object's charset (the engine charset when the
// object was made), with "\" or "/" separators.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace velkora {

class CFile {
 public:
  CFile();
  virtual ~CFile();

  // A new object of the same class. With copyState it takes over the
  // charset, name and the same open stream (shared, not reopened: the two
  // objects share one read position). The stream is closed when the last
  // object holding it closes or is destroyed.
  virtual std::shared_ptr<CFile> clone(bool copyState) const;

  int charset() const { return charset_; }
  void setCharset(int charset) { charset_ = charset; }

  // Opens name for binary reading. Returns true on failure.
  virtual bool open(const std::string& name);
  // Bytes read (0 when not open).
  virtual size_t read(void* buffer, size_t count);
  // C semantics: origin 0 (SEEK_SET), 1 (SEEK_CUR), 2 (SEEK_END); returns
  // 0 on success, -1 when not open.
  virtual int seek(int64_t offset, int origin);
  // Current position, -1 when not open.
  virtual int64_t tell();
  // Size in bytes, -1 when it cannot be determined.
  virtual int64_t size();
  // -1 when not open, else the C library's result. Clears the name.
  virtual int close();
  virtual const std::string& name() const { return name_; }

  bool isOpen() const { return stream_ != nullptr; }

 protected:
  // Opens the OS file behind a game name (UTF-8 conversion, raw bytes as a
  // fallback, and with ignoreCase a case-insensitive search). Returns null
  // on failure.
  std::shared_ptr<std::FILE> openStream(const std::string& name, bool ignoreCase) const;
  // open() restricted to the exact spelling, or allowing any letter case.
  bool openPlainFile(const std::string& name, bool ignoreCase);
  // Copies the charset, stream and name of other into this object.
  void copyStateFrom(const CFile& other);

  int charset_;
  std::shared_ptr<std::FILE> stream_;
  std::string name_;
};

class CFileFactory {
 public:
  virtual ~CFileFactory() = default;
  // A new, closed file object. Never null.
  virtual std::shared_ptr<CFile> create();
};

// Reads the whole of an open file (of any kind) from its current position
// into out. Returns true on failure (a file that is not open).
bool readRemaining(CFile& file, std::string& out);

}  // namespace velkora

// Writing a file so that it is never left half-written: the bytes go to a
// temporary file in the target's folder, which is flushed, synced and renamed
// over the target only when every write and the close succeeded. A crash, a
// kill or a full disk leaves the previous file as it was (and at worst a
// stray ".tmp" file that the next write to the same target replaces).
//
//   platform::AtomicFile out;
//   if (out.open(path)) return fail(out.error());
//   out.write(data, size);            // any number of times
//   if (out.commit()) return fail(out.error());
//
// Destroying an AtomicFile that was not committed removes its temporary file.
// All functions return true on failure, like the rest of the file layer.
#pragma once

#include <cstddef>
#include <string>

namespace velkora::platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside path (UTF-8, "/" separators). The target
  // must not be a FIFO, device or folder: only regular files are replaced.
  bool open(const std::string& path);
  // Appends bytes; a failure is remembered and reported again by commit.
  bool write(const void* data, std::size_t size);
  // Flushes, syncs, closes and renames over the target. After a failure the
  // temporary file is removed and the target is untouched.
  bool commit();
  // Gives up: removes the temporary file; the target is untouched.
  void discard();

  bool isOpen() const { return fd_ >= 0; }
  // errno text of the first failure ("" when none).
  const std::string& error() const { return error_; }

 private:
  bool fail(const char* what);

  int fd_ = -1;
  bool failed_ = false;
  std::string target_;
  std::string temp_;
  std::string error_;
};

// One-shot form of AtomicFile. Returns true on failure; *error (optional)
// receives the reason.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error = nullptr);

}  // namespace velkora::platform

/*
 * Implements AtomicFile with POSIX calls. open creates a uniquely named temporary beside the
 * target, write loops until every byte is written, and commit syncs, closes and renames the
 * temporary over the target, then syncs the folder. The first failure's errno text is kept in
 * error_, and once failed_ is set later steps skip the rename.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkora::platform {

namespace {

// Names the folder to sync after the rename: "saves/a.sav" gives "saves", "a.sav" gives "." and
// "/a.sav" gives "/".
std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Syncs the folder so that the rename itself survives a power loss.
void syncFolder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

// Keeps only the first failure's text, so commit reports the first cause rather than a later close
// or rename error. It always returns true, so callers can return fail(...) as their failure
// result.
bool AtomicFile::fail(const char* what) {
  if (!failed_) {
    failed_ = true;
    error_ = std::string(what) + ": " + std::strerror(errno);
  }
  return true;
}

bool AtomicFile::open(const std::string& path) {
  discard();
  failed_ = false;
  error_.clear();
  target_ = path;
  struct stat st;
  // An existing folder, FIFO or device is refused before any temporary is made; a target that does
  // not exist yet is fine.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return fail(path.c_str());
  }
  // mkstemp gives a name no other writer uses, even two engines writing the
  // same save at once.
  temp_ = path + ".XXXXXX.tmp";
  std::string pattern = temp_;
  // The last 4 characters (".tmp") are kept as a suffix and the six X's before them are replaced
  // in pattern, which is copied into temp_ only on success.
  fd_ = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    return fail(path.c_str());
  }
  temp_ = pattern;
  // mkstemp creates 0600; saves and screenshots are ordinary user files.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  return false;
}

bool AtomicFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) {
    if (!failed_) {
      errno = EBADF;
      fail(target_.c_str());
    }
    return true;
  }
  // After any failure, write does nothing and keeps reporting failure, so a caller may ignore
  // write results and check only commit.
  if (failed_) return true;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // ::write may take fewer bytes than asked; the loop advances by n and retries a call
    // interrupted by a signal.
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(target_.c_str());
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return false;
}

bool AtomicFile::commit() {
  if (fd_ < 0) {
    if (!failed_) {
      errno = EBADF;
      fail(target_.c_str());
    }
    return true;
  }
  // The data is synced before the rename so that the renamed file's bytes are on disk. fd_ is
  // cleared before close so that discard never closes the descriptor a second time.
  if (!failed_ && ::fsync(fd_) != 0) fail(target_.c_str());
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(target_.c_str());
  if (!failed_ && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(target_.c_str());
  if (failed_) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return true;
  }
  temp_.clear();
  syncFolder(folderOf(target_));
  return false;
}

void AtomicFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error) {
  AtomicFile out;
  bool failed = out.open(path) || out.write(data, size) || out.commit();
  if (failed && error) *error = out.error();
  return failed;
}

}  // namespace velkora::platform

/*
 * Wraps POSIX file-system calls for the engine. Case-insensitive lookup works one component at a
 * time: resolvePathCase stats each growing prefix and scans the folder with strcasecmp only on a
 * miss, and openFile uses it as a second try when a read fails with ENOENT. openRegular turns an
 * fopen mode into open flags so the file type can be checked before the descriptor becomes a FILE.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <cstring>
#include <strings.h>

namespace velkora::platform {

namespace {

// Splits "a/b/c" into components; keeps a leading "/" as the root marker.
std::vector<std::string> splitComponents(const std::string& path, bool& absolute) {
  // Empty components are dropped: "/a//b/" gives absolute with {"a", "b"}. The loop runs while
  // start <= size so that the last component is taken.
  std::vector<std::string> parts;
  absolute = !path.empty() && path[0] == '/';
  size_t start = absolute ? 1 : 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Finds an entry of dir whose name equals want ignoring ASCII case.
bool findCaseInsensitive(const std::string& dir, const std::string& want, std::string& found) {
  // An empty dir means the current folder. The first match in readdir order wins, so when two
  // names differ only by case, which one is found depends on that order.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, want.c_str()) == 0) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

std::string resolvePathCase(const std::string& path) {
  struct stat st;
  // A path that already exists comes back untouched, so no folder is scanned in the common case.
  if (path.empty() || stat(path.c_str(), &st) == 0) return path;
  bool absolute = false;
  std::vector<std::string> parts = splitComponents(path, absolute);
  std::string current = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string candidate = current + part;
    if (part == "." || part == ".." || stat(candidate.c_str(), &st) == 0) {
      current = candidate;
    } else {
      std::string actual;
      // Any component with no match, even ignoring case, returns the input unchanged rather than a
      // half-resolved path. Example: "Data/MAP.txt" with a folder "data" holding "map.txt"
      // resolves to "data/map.txt".
      if (!findCaseInsensitive(current, part, actual)) return path;
      current += actual;
    }
    if (i + 1 < parts.size()) current += '/';
  }
  return current;
}

namespace {

// Opens one spelling of a path. FIFOs and devices are opened non-blocking
// (an open FIFO without a writer would otherwise wait forever) and then
// refused: only regular files are game files. Write modes refuse an existing
// non-regular target before opening it, so nothing is truncated or waited on.
std::FILE* openRegular(const std::string& path, const char* mode) {
  // Only the first character and any '+' are read, and other letters such as 'b' pass through to
  // fdopen: "rb" gives O_RDONLY, and "w+" gives O_RDWR | O_CREAT | O_TRUNC.
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (mode[0]) {
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  struct stat st;
  if (mode[0] != 'r' && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // Folders open for reading on Linux but are not files either.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  const int status = fcntl(fd, F_GETFL);
  // Blocking mode is restored on the regular file before fdopen, so later stdio reads and writes
  // wait normally.
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  // When fdopen fails the descriptor is closed here; otherwise the FILE owns it.
  if (!f) ::close(fd);
  return f;
}

}  // namespace

std::FILE* openFile(const std::string& path, const char* mode, bool ignoreCase) {
  std::FILE* f = openRegular(path, mode);
  // The retry is only for read modes and only when the exact path did not exist; a refused FIFO
  // fails with EINVAL and is not retried.
  if (!f && ignoreCase && mode[0] == 'r' && errno == ENOENT) {
    std::string actual = resolvePathCase(path);
    if (actual != path) f = openRegular(actual, mode);
  }
  return f;
}

bool pathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return false;
  // mkdir failing with EEXIST counts as success only when the existing entry is a folder; a file
  // of that name is a failure.
  return !(errno == EEXIST && isDirectory(path));
}

bool makeDirectories(const std::string& path) {
  // Each '/' after the first character ends a parent prefix: for "a/b/c" this tries "a" and then
  // "a/b", ignoring their results, and only the final makeDirectory decides the return value.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/' && !isDirectory(path.substr(0, i))) makeDirectory(path.substr(0, i));
  }
  return makeDirectory(path);
}

bool isReadableDirectory(const std::string& path) {
  return isDirectory(path) && access(path.c_str(), R_OK | X_OK) == 0;
}

int removeFile(const std::string& path) { return std::remove(path.c_str()); }

bool setCurrentDirectory(const std::string& path) { return chdir(path.c_str()) != 0; }

std::string currentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool fileModificationTime(const std::string& path, std::time_t& out) {
  struct stat st;
  std::string actual = resolvePathCase(path);
  // The path is case-resolved first, like openFile does; anything that is not a regular file
  // reports false.
  if (stat(actual.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = st.st_mtime;
  return true;
}

std::vector<std::string> listFilesRecursive(const std::string& root) {
  std::vector<std::string> out;
  // Walks depth-first with an explicit stack of paths relative to root, where "" stands for root
  // itself.
  std::vector<std::string> pending{""};
  // Folders already listed, by device and inode: a symbolic link back up
  // the tree (or two links to one folder) is listed once, never in a loop.
  std::set<std::pair<dev_t, ino_t>> seen;
  struct stat rootStat;
  // Root is marked seen, so a link that points back to it is not descended.
  if (stat(root.c_str(), &rootStat) == 0) seen.insert({rootStat.st_dev, rootStat.st_ino});
  while (!pending.empty()) {
    std::string rel = pending.back();
    pending.pop_back();
    std::string dirPath = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dirPath.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string childRel = rel.empty() ? name : rel + "/" + name;
      struct stat st;
      // stat follows symbolic links, so a link to a file is listed as a file and a link to a
      // folder is descended once; a broken link fails stat and is skipped.
      if (stat((root + "/" + childRel).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (seen.insert({st.st_dev, st.st_ino}).second) pending.push_back(childRel);
      } else if (S_ISREG(st.st_mode)) {
        out.push_back(childRel);
      }
    }
    closedir(d);
  }
  return out;
}

std::vector<std::string> listDirectory(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(std::move(name));
  }
  closedir(d);
  return out;
}

std::string executablePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so one byte is left spare and the string is built from the length
  // n.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace velkora::platform

// Helpers shared by the unit and end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace velkora::test {

// A fresh empty folder under the system temp folder, removed (with its
// contents) when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Makes the current directory dir for its lifetime (the engine reads game
// files relative to the current directory).
class CurrentDirScope {
 public:
  explicit CurrentDirScope(const std::string& dir);
  ~CurrentDirScope();

 private:
  std::string previous_;
};

// Limits the size of every file this process writes (RLIMIT_FSIZE) for its
// lifetime: a write past the limit fails with EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();

 private:
  unsigned long previous_ = 0;
  void (*previousHandler_)(int) = nullptr;
};

// Turns an open of a FIFO that would wait forever into a test failure
// instead of a hung test: every `seconds` it opens each FIFO once for
// reading and once for writing without blocking, which releases whoever
// waits in open on the other side, and fired() becomes true. Only one may
// exist at a time.
class HangGuard {
 public:
  HangGuard(unsigned seconds, const std::vector<std::string>& fifos);
  ~HangGuard();
  bool fired() const;
};

// Writes bytes to path, creating parent folders. Aborts the test on failure.
void writeFile(const std::string& path, const std::string& bytes);
// The whole file; "" when it cannot be read.
std::string readFile(const std::string& path);

// Runs a command line through /bin/sh, capturing standard output (and
// standard error when mergeStderr). Returns the exit status.
int runCommand(const std::string& command, std::string* output = nullptr, bool mergeStderr = false);

// Quotes text for /bin/sh.
std::string shellQuote(const std::string& text);

// A file under tests/data.
std::string testDataPath(const std::string& relative);

}  // namespace velkora::test

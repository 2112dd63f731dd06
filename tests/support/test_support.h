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

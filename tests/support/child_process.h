// A program started by a test and run beside it (a game that a debugger or
// a browser talks to), with its standard output read through a pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velkora::test {

class CChildProcess {
 public:
  // Starts argv[0] with argv (standard error joins standard output). With
  // outputFile the output goes there and nothing is read through the pipe
  // (a chatty game never fills it and blocks).
  explicit CChildProcess(const std::vector<std::string>& argv, const std::string& outputFile = "");
  // A child still running is killed.
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of output (without its line feed); false at the end of
  // the output or after waiting limitMs in all.
  bool readLine(std::string* line, int limitMs);
  // Everything read so far and the rest of the output until the child ends.
  std::string drain(int limitMs);
  // Waits for the end; the exit status, or -1 when the child had to be
  // killed after limitMs.
  int wait(int limitMs);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string all_;
};

// A free TCP port on 127.0.0.1 in 20000..49000.
int freeLoopbackPort();

}  // namespace velkora::test

/*
 * Holds process state for a scope and restores it on destruction: a temporary folder, the current
 * directory, the file size limit, and a repeating alarm that unblocks FIFO opens. The rest are
 * file and shell helpers. HangGuard keeps its FIFO paths in fixed static arrays because its signal
 * handler may not allocate, so only one guard can work at a time.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velkora::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velkora-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    ADD_FAILURE() << "cannot create a temporary folder";
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // With the error_code overload, a failed removal never throws from the destructor.
  fs::remove_all(path_, ec);
}

CurrentDirScope::CurrentDirScope(const std::string& dir) : previous_(fs::current_path().string()) {
  // previous_ is taken in the initialiser, before this change.
  fs::current_path(dir);
}

CurrentDirScope::~CurrentDirScope() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  // Writes past the limit raise SIGXFSZ, which would end the process.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  // Only the soft limit changes; the hard limit is passed back as it was read.
  getrlimit(RLIMIT_FSIZE, &limit);
  previous_ = limit.rlim_cur;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previous_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

namespace {

volatile std::sig_atomic_t hangGuardFired = 0;
char hangGuardFifos[4][512];
int hangGuardFifoCount = 0;

// Only async-signal-safe calls here.
void onHangGuardAlarm(int) {
  hangGuardFired = 1;
  for (int i = 0; i < hangGuardFifoCount; ++i) {
    // A non-blocking read open succeeds without a writer. With that reader present, the
    // non-blocking write open succeeds too, and each open wakes a peer blocked in open on the
    // other side.
    int reader = open(hangGuardFifos[i], O_RDONLY | O_NONBLOCK);
    int writer = open(hangGuardFifos[i], O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    if (reader >= 0) close(reader);
  }
}

}  // namespace

HangGuard::HangGuard(unsigned seconds, const std::vector<std::string>& fifos) {
  hangGuardFired = 0;
  hangGuardFifoCount = 0;
  for (const std::string& fifo : fifos) {
    // Stops at a fifth path or at the first path of 512 bytes or more; later paths are ignored.
    if (hangGuardFifoCount == 4 || fifo.size() >= sizeof hangGuardFifos[0]) break;
    std::memcpy(hangGuardFifos[hangGuardFifoCount], fifo.c_str(), fifo.size() + 1);
    ++hangGuardFifoCount;
  }
  // A released writer may write into a FIFO nobody reads any more.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onHangGuardAlarm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  itimerval every{};
  every.it_value.tv_sec = seconds;
  // it_interval repeats the alarm every `seconds` until the destructor turns it off.
  every.it_interval.tv_sec = seconds;
  setitimer(ITIMER_REAL, &every, nullptr);
}

HangGuard::~HangGuard() {
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  std::signal(SIGALRM, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
  hangGuardFifoCount = 0;
}

bool HangGuard::fired() const { return hangGuardFired != 0; }

void writeFile(const std::string& path, const std::string& bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE records a fatal failure and returns from this helper only.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int runCommand(const std::string& command, std::string* output, bool mergeStderr) {
  std::string full = mergeStderr ? command + " 2>&1" : command;
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output) output->append(buffer, n);
  }
  int status = pclose(pipe);
  // A command ended by a signal gives -1; output is appended to, not cleared.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string testDataPath(const std::string& relative) { return std::string(VELKORA_TESTDATA_DIR) + "/" + relative; }

}  // namespace velkora::test

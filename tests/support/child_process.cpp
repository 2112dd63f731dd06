/*
 * Starts a program with posix_spawn, collects its merged output through a pipe, and reaps it
 * within a time limit. readLine serves lines from buffer_ and refills it with poll and read until
 * its deadline. Every byte read is also kept in all_, which drain returns. wait polls the child
 * and kills it when time runs out; the destructor calls it with a zero limit.
 */
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace velkora::test {

CChildProcess::CChildProcess(const std::vector<std::string>& argv, const std::string& outputFile) {
  int pipeFds[2];
  // Close-on-exec, so that no other child keeps the pipe open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec only on the copies at 1 and 2, so the child writes into the pipe
  // while its original pipe descriptors close at exec.
  if (outputFile.empty()) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // args[0] is used as a path as given, with no PATH search; on failure pid_ stays -1, so
  // started() is false.
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end, or read would never see the end of output after the child
  // exits.
  close(pipeFds[1]);
  out_ = pipeFds[0];
}

CChildProcess::~CChildProcess() {
  // A zero limit makes wait kill a child that has not exited yet.
  if (pid_ > 0) wait(0);
  if (out_ >= 0) close(out_);
}

bool CChildProcess::readLine(std::string* line, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      *line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char piece[4096];
    const ssize_t n = read(out_, piece, sizeof piece);
    // End of output or a read error: any text left without a line feed comes back as a last line.
    if (n <= 0) {
      close(out_);
      out_ = -1;
      if (buffer_.empty()) return false;
      *line = buffer_;
      buffer_.clear();
      return true;
    }
    buffer_.append(piece, static_cast<size_t>(n));
    all_.append(piece, static_cast<size_t>(n));
  }
}

std::string CChildProcess::drain(int limitMs) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (out_ >= 0 && std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!readLine(&line, static_cast<int>(left.count()))) break;
  }
  // This includes lines that earlier readLine calls already returned.
  return all_;
}

int CChildProcess::wait(int limitMs) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      // SIGKILL, then a blocking waitpid to reap the child.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Starts at 20000 + pid % 20000 (pid 123456 gives 23456), steps up by one and wraps from 49000
  // back to 20000.
  for (int port = 20000 + getpid() % 20000, tries = 0; tries < 29000; ++tries, port = port >= 49000 ? 20000 : port + 1) {
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // The socket is closed before returning, so the port is free but not held for the caller.
      close(fd);
      return port;
    }
  }
  close(fd);
  return -1;
}

}  // namespace velkora::test

/*
 * Starts the Python HTTP test server as a child process that reads stdin from a pipe, polls its
 * folder until it publishes its listener ports, and on destruction closes that pipe and reaps the
 * child.
 */
#include "net/test_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/game_run.h"

namespace velkora::test {

HttpTestServer::HttpTestServer() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  const std::string script = std::string(VELKORA_SOURCE_DIR) + "/tests/net/http_test_server.py";
  pid_ = fork();
  if (pid_ == 0) {
    // The child's stdin becomes the pipe's read end; the parent keeps only the write end, so
    // closing stdinFd_ later gives the child end of file.
    dup2(pipeFds[0], 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execlp("python3", "python3", script.c_str(), dir_.path().c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails; 127 is the exit status.
    _exit(127);
  }
  close(pipeFds[0]);
  stdinFd_ = pipeFds[1];
  // The server writes ports.json (by rename) once every port listens.
  for (int i = 0; i < 600 && ports_.empty(); ++i) {
    // Polls up to 600 times at 50 ms, about 30 seconds.
    const std::string json = readFile(dir_.file("ports.json"));
    if (!json.empty()) {
      for (const auto& [name, value] : parseFlatJson(json)) ports_[name] = std::stoi(value);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ports_.empty()) ADD_FAILURE() << "the HTTP test server did not start";
}

HttpTestServer::~HttpTestServer() {
  if (stdinFd_ >= 0) close(stdinFd_);
  if (pid_ > 0) {
    int status = 0;
    // Allows the child about 2 seconds (100 × 20 ms) to exit after stdin closes, then sends
    // SIGTERM and blocks to reap it.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, &status, 0);
  }
}

std::string HttpTestServer::base(const std::string& name) const {
  // This is a prefix test, so "https_untrusted" gets https and "http2" gets http.
  const bool secure = name.rfind("https", 0) == 0;
  return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port(name));
}

}  // namespace velkora::test

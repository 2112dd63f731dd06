// The HTTP client against a server in this process on 127.0.0.1: requests
// per second (kept connections and one connection per request) and the
// throughput of large downloads into memory and into a file.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/http_socket.h"

namespace {

// A minimal keep-alive server: "/hello" answers 5 bytes, "/close" the same
// and closes, "/big?N" N bytes.
void serveConnection(int fd) {
  // pending holds bytes received past one request's head, so a request split over several recv
  // calls, or several requests arriving together, are parsed from it; it lives for the whole
  // connection.
  std::string pending;
  char buffer[65536];
  // One MiB of 'x' is the source of every body: small bodies are copied from its front, large ones
  // go out in chunks of at most its size, so a 32 MiB body takes 32 sends after the head.
  const std::string big(1 << 20, 'x');
  for (;;) {
    size_t end;
    // Reads until a whole head, ending in a blank line, is buffered; anything after that blank
    // line is taken as the start of the next request.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // A closed or failed peer ends this connection's thread.
      if (n <= 0) {
        close(fd);
        return;
      }
      pending.append(buffer, static_cast<size_t>(n));
    }
    // Only the request line is looked at, and it is matched with the spaces around the path, so
    // "/hello" or any other path gets the 5-byte answer.
    const std::string line = pending.substr(0, pending.find("\r\n"));
    pending.erase(0, end + 4);
    const bool closing = line.find(" /close ") != std::string::npos;
    size_t size = 5;
    // The size is read from just after the first '?', e.g. "GET /big?1048576 HTTP/1.1" gives
    // 1048576, with strtoull stopping at the space.
    if (line.find(" /big?") != std::string::npos) size = std::strtoull(line.c_str() + line.find('?') + 1, nullptr, 10);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                       (closing ? "\r\nConnection: close" : "") + "\r\n\r\n";
    // A small body goes out with its head, as servers do: two small
    // segments would meet the peer's delayed acknowledgement.
    size_t sent = 0;
    if (size <= 4096) {
      head.append(big, 0, size);
      sent = size;
    }
    // MSG_NOSIGNAL stops a send to a departed peer from raising SIGPIPE; a short send counts as
    // failure and closes the connection.
    bool ok = send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    while (ok && sent < size) {
      const size_t n = std::min(big.size(), size - sent);
      ok = send(fd, big.data(), n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
      sent += n;
    }
    if (!ok || closing) {
      close(fd);
      return;
    }
  }
}

uint16_t serverPort() {
  // Made once per process on first call: port 0 in a lets the kernel choose a free port, which
  // getsockname then reads back.
  static const uint16_t port = [] {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 64) != 0) std::abort();
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    // The accept loop runs detached for the life of the process and starts one detached thread per
    // connection.
    std::thread([listener] {
      for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0) std::thread(serveConnection, fd).detach();
      }
    }).detach();
    return ntohs(a.sin_port);
  }();
  return port;
}

// Any failed request prints the client's error class and detail and aborts, so no benchmark goes
// on timing a broken exchange.
void getOrAbort(velkora::CHttpSocket& http, const std::string& target) {
  if (http.get(target) || http.wait() != velkora::CHttpSocket::Result::kComplete) {
    std::fprintf(stderr, "request failed: class %d detail %d\n", http.errorClass(), http.errorDetail());
    std::abort();
  }
}

// One client object for every request, so requests after the first can reuse its connection.
void BM_HttpRequestsKeptConnection(benchmark::State& state) {
  velkora::CHttpSocket http("127.0.0.1", serverPort());
  http.setTimeout(10000);
  for (auto _ : state) {
    getOrAbort(http, "/hello");
    benchmark::DoNotOptimize(http.body().size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpRequestsKeptConnection)->UseRealTime();

// The server closes after each "/close" answer, so every request here needs a new connection.
void BM_HttpRequestsNewConnectionEach(benchmark::State& state) {
  velkora::CHttpSocket http("127.0.0.1", serverPort());
  http.setTimeout(10000);
  for (auto _ : state) getOrAbort(http, "/close");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpRequestsNewConnectionEach)->UseRealTime();

void BM_HttpDownload(benchmark::State& state) {
  // Argument 0 is the body size and argument 1 chooses file output; the pairs registered are 32
  // MiB into memory and 64 MiB into a file.
  const bool toFile = state.range(1) != 0;
  const std::string target = "/big?" + std::to_string(state.range(0));
  const std::string path = "/tmp/velkora-bench-http-" + std::to_string(getpid()) + ".bin";
  velkora::CHttpSocket http("127.0.0.1", serverPort());
  http.setTimeout(10000);
  if (toFile) http.setOutputFile(path);
  for (auto _ : state) getOrAbort(http, target);
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HttpDownload)->Args({32 << 20, 0})->Args({64 << 20, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

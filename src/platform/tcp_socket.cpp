/*
 * Wraps the POSIX socket calls in small functions that do not block, apart from the bounded wait
 * in pollSocket. A caller resolves a host into SocketAddress byte copies and starts a non-blocking
 * connect on one of them. It then polls for writability and reads socketPendingError to learn
 * whether the connect worked. Data then moves through sendOnSocket and receiveFromSocket, whose
 * return codes keep would-block, peer close and failure apart. The other helpers check an idle
 * socket before reuse, parse address literals, find the local IPv4 address and read a monotonic
 * real-time clock.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velkora::platform {

int resolveTcpAddresses(const std::string& host, uint16_t port, std::vector<SocketAddress>& out) {
  out.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  // getaddrinfo reports an OS failure as EAI_SYSTEM with the cause in errno; that errno is
  // returned instead, so a non-zero result may be either an errno or a resolver code.
  if (rc != 0) return rc == EAI_SYSTEM && errno != 0 ? errno : rc;
  for (addrinfo* a = list; a; a = a->ai_next) {
    SocketAddress address;
    address.family = a->ai_family;
    const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
    // The whole sockaddr is copied as ai_addrlen raw bytes, so IPv4 and IPv6 entries share one
    // vector and can be passed to connect unchanged after the list is freed.
    address.bytes.assign(bytes, bytes + a->ai_addrlen);
    out.push_back(std::move(address));
  }
  freeaddrinfo(list);
  // A lookup that succeeds with no entries still counts as failure, so a 0 return always comes
  // with at least one address.
  return out.empty() ? EAI_NONAME : 0;
}

int startTcpConnect(const SocketAddress& address, bool* inProgress, bool* connectFailed, int* error) {
  // Our own sends pass MSG_NOSIGNAL, but the TLS library writes with plain
  // write(): a peer that closes mid-write must be an error, not SIGPIPE.
  static const bool pipeIgnored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)pipeIgnored;
  *inProgress = false;
  *connectFailed = false;
  const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  const int one = 1;
  // Disables Nagle's algorithm so small writes leave at once; if the option cannot be set, the
  // socket keeps its default behaviour.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(address.bytes.data()),
                static_cast<socklen_t>(address.bytes.size())) != 0) {
    if (errno == EINPROGRESS) {
      *inProgress = true;
      // The socket is still connecting: the caller waits in pollSocket for it to become writable,
      // then reads socketPendingError for the outcome.
      return fd;
    }
    *error = errno;
    *connectFailed = true;
    ::close(fd);
    return -1;
  }
  // An immediate success returns the socket with *inProgress left false.
  return fd;
}

int pollSocket(int fd, bool wantRead, bool wantWrite, int timeoutMs, int* error) {
  pollfd p{};
  p.fd = fd;
  p.events = static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0));
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    *error = errno;
    return -1;
  }
  int ready = 0;
  if (p.revents & POLLIN) ready |= 1;
  if (p.revents & POLLOUT) ready |= 2;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= 4;
  // 0 means the timeout ran out with nothing ready; the bits combine, so a writable socket with an
  // error gives 2 | 4 = 6.
  return ready;
}

int socketPendingError(int fd) {
  int value = 0;
  socklen_t size = sizeof value;
  // If getsockopt itself fails, its errno is returned, so any non-zero result means the connect
  // did not succeed.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &size) != 0) return errno;
  return value;
}

long sendOnSocket(int fd, const void* data, size_t size, int* error) {
  for (;;) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // Would-block is reported as 0 bytes sent, and a size of 0 also gives 0; neither is an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    *error = errno;
    return -1;
  }
}

long receiveFromSocket(int fd, void* buffer, size_t size, int* error) {
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // -2 keeps would-block apart from 0, which recv returns when the peer closed or size was 0.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
    *error = errno;
    return -1;
  }
}

bool socketIsStale(int fd) {
  char byte;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n >= 0) return true;  // closed (0) or unsolicited bytes
  // Would-block means nothing is waiting and the connection is still usable; any other error, such
  // as a reset, marks it stale.
  return errno != EAGAIN && errno != EWOULDBLOCK;
}

void closeSocket(int fd) {
  if (fd >= 0) ::close(fd);
}

bool parseIpv4Literal(const std::string& host, unsigned char out[4]) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  std::memcpy(out, &a, 4);
  return true;
}

bool isIpLiteral(const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two possible results.
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

std::string ownIpv4Address() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(80);
  inet_pton(AF_INET, "192.0.2.1", &target.sin_addr);
  std::string result;
  // Connecting a UDP socket only makes the kernel pick a route and a source address; getsockname
  // then reads back that source address.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    sockaddr_in own{};
    socklen_t size = sizeof own;
    char text[INET_ADDRSTRLEN] = {};
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size) == 0 &&
        inet_ntop(AF_INET, &own.sin_addr, text, sizeof text)) {
      result = text;
    }
  }
  ::close(fd);
  return result == "0.0.0.0" ? "" : result;
}

uint64_t monotonicMs() {
  using namespace std::chrono;
  // steady_clock does not jump when the wall clock is set, so differences between these values
  // stay valid for timeouts.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace velkora::platform

namespace velkora::platform {

void sleepRealMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace velkora::platform

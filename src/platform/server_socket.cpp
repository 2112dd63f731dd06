/*
 * Opens listening TCP sockets bound only to the loopback address and accepts connections on them.
 * Listening and accepted sockets are made non-blocking and close-on-exec, so the caller can poll
 * them without stalling and child processes do not inherit them. Failures give -1 and the errno
 * value. A connection that simply isn't there yet gives -2, so the caller retries.
 */
#include "platform/server_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velkora::platform {
namespace {

bool makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  // Setting F_SETFD to FD_CLOEXEC replaces the descriptor flags, so a child started by exec does
  // not inherit the socket.
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

int listenOnLoopback(bool ipv6, uint16_t port, int backlog, int* error) {
  const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  const int one = 1;
  // The zeroed linger turns lingering off, so close() returns at once. Failures of these option
  // calls are ignored.
  struct linger off {};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  // SO_REUSEADDR lets a restarted server bind the same port while old connections are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int result;
  if (ipv6) {
    // Only ::1: a dual-stack socket on the loopback address would still be
    // loopback, but keeping the families apart keeps the rule obvious.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // errno is recorded before close(), which could overwrite it.
  if (result != 0 || !makeNonBlocking(fd) || listen(fd, backlog) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  return fd;
}

int acceptConnection(int listenFd, std::string* peer, int* error) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd = accept(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  if (fd < 0) {
    // These are passing conditions: nothing pending, a signal, or a peer that left before accept.
    // The caller simply tries again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return -2;
    *error = errno;
    return -1;
  }
  if (!makeNonBlocking(fd)) {
    *error = errno;
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char host[NI_MAXHOST] = "";
  // If the address cannot be formatted, the peer string is empty, but the connection is still
  // returned.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
    host[0] = 0;
  }
  *peer = host;
  return fd;
}

void shutdownAndClose(int fd) {
  // Negative descriptors, such as the -1 from a failed open, are ignored.
  if (fd < 0) return;
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace velkora::platform

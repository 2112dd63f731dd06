// Listening TCP sockets for the debug server: loopback only, non-blocking,
// polled by the caller. Error codes are errno values.
#pragma once

#include <cstdint>
#include <string>

namespace velkora::platform {

// Opens a non-blocking listening socket on the loopback address of the
// family (false: 127.0.0.1, true: ::1, IPv6 only) at port. Returns the
// socket, or -1 with *error set. Never binds to any other interface.
int listenOnLoopback(bool ipv6, uint16_t port, int backlog, int* error);

// Accepts one pending connection as a non-blocking socket with TCP_NODELAY
// and gives the peer's numeric address. -2 when none is pending, -1 on
// failure (*error = errno).
int acceptConnection(int listenFd, std::string* peer, int* error);

// Shuts the connection down in both directions and closes it.
void shutdownAndClose(int fd);

}  // namespace velkora::platform

// Non-blocking TCP client sockets for the network layer: the only place that
// calls the OS's socket functions. Everything here is non-blocking; callers
// poll. Error codes are errno values (getaddrinfo codes for resolution).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velkora::platform {

// One resolved address (an opaque sockaddr).
struct SocketAddress {
  int family = 0;
  std::vector<unsigned char> bytes;
};

// Resolves host (name, dotted IPv4 or IPv6 literal) for a TCP connection to
// port. Returns 0 and fills out, or the resolver's error code (non-zero).
int resolveTcpAddresses(const std::string& host, uint16_t port, std::vector<SocketAddress>& out);

// Creates a non-blocking TCP socket for the address's family and starts
// connecting. Returns the socket (>= 0) and sets *inProgress when the
// connection completes later; -1 when creating failed (*error = errno, and
// *connectFailed false) or when connect failed at once (*connectFailed true).
int startTcpConnect(const SocketAddress& address, bool* inProgress, bool* connectFailed, int* error);

// Readiness of a socket without waiting (timeoutMs 0) or for at most
// timeoutMs: bit 1 readable (or closed by the peer), bit 2 writable, bit 4
// error or hang-up. -1 when the wait itself failed (errno in *error).
int pollSocket(int fd, bool wantRead, bool wantWrite, int timeoutMs, int* error);

// The pending error of a connecting socket (0 when it connected).
int socketPendingError(int fd);

// Sends up to size bytes. Returns the number sent, 0 when the send would
// block, -1 on failure (*error = errno).
long sendOnSocket(int fd, const void* data, size_t size, int* error);

// Receives up to size bytes. Returns the number received, 0 when the peer
// closed, -2 when nothing is available, -1 on failure (*error = errno).
long receiveFromSocket(int fd, void* buffer, size_t size, int* error);

// Whether a connected idle socket was closed by the peer (or has unexpected
// bytes waiting): such a socket cannot carry a new request.
bool socketIsStale(int fd);

void closeSocket(int fd);

// The four bytes of a dotted IPv4 literal; false for anything else.
bool parseIpv4Literal(const std::string& host, unsigned char out[4]);
// Whether host is an IPv4 or IPv6 address literal (not a name).
bool isIpLiteral(const std::string& host);

// The machine's own IPv4 address as dotted text, found by connecting a UDP
// socket towards 192.0.2.1 (nothing is sent); "" when there is no IPv4 route.
std::string ownIpv4Address();

// Milliseconds of a monotonic real-time clock, for network timeouts: a
// stalled peer stalls in real time, whatever clock the engine's frames use.
uint64_t monotonicMs();
// Sleeps for ms milliseconds of real time (also under the engine's virtual
// clock: a peer needs real time to answer).
void sleepRealMs(uint32_t ms);

}  // namespace velkora::platform

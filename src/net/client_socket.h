// CClientSocket: a non-blocking TCP (or TLS) client connection, polled by
// its owner once per frame; nothing here blocks except waitSent(), which
// exists for callers that must block (it polls in 1 ms steps).
//
//   CClientSocket s("example.com", 80);
//   if (s.connect()) fail(s.errorClass(), s.errorDetail());
//   s.queue("GET / HTTP/1.1\r\n...");
//   each frame: s.pollConnect(); s.flush(); s.receive();
//
// Failures record an error class (net_errors.h) and a detail (errno, the
// resolver's code or the TLS library's), and return true / kFailed.
// A timeout (0 = none) bounds every wait for progress: connecting, sending
// and receiving fail when nothing moved for that long (real time).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace velkora {

class CTlsStream;

class CClientSocket {
 public:
  enum class Progress { kPending, kDone, kFailed };
  enum class Receive { kData, kNothing, kClosed, kFailed };

  CClientSocket(const std::string& host = "", uint16_t port = 0);
  virtual ~CClientSocket();
  CClientSocket(const CClientSocket&) = delete;
  CClientSocket& operator=(const CClientSocket&) = delete;

  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  bool isSecure() const { return secure_; }
  // Closes any connection; the next connect() goes to the new peer.
  void setPeer(const std::string& host, uint16_t port, bool secure);
  void setTimeout(uint32_t ms) { timeoutMs_ = ms; }
  uint32_t timeout() const { return timeoutMs_; }
  // The cancel flag ends the next wait with the phase's timeout class.
  void cancel() { cancelled_ = true; }
  // How host names that are IPv4 literals are dialled: rewritten into the
  // NAT64 prefix when set (see nat64Host).
  void setNat64(bool on) { nat64_ = on; }

  // Resolves the host and starts connecting. Returns true on failure.
  bool connect();
  bool isOpen() const { return fd_ >= 0; }
  bool isConnected() const { return state_ == State::kConnected; }
  // An open connection that the peer has closed meanwhile.
  bool isStale() const;
  // Advances connecting (and the TLS handshake).
  Progress pollConnect();
  // Appends bytes to the outgoing queue.
  void queue(std::string bytes);
  bool hasQueued() const { return !outgoing_.empty(); }
  // Sends what the socket takes now; kDone once the queue is empty.
  Progress flush();
  // Reads what is available into the receive buffer (growing it, up to a
  // bound, when a read fills it): kData with the bytes in received().
  Receive receive();
  const char* received() const { return buffer_.data(); }
  size_t receivedSize() const { return receivedSize_; }
  // Waits in 1 ms steps until connected and everything queued is sent.
  // Returns true on failure.
  bool waitSent();
  // Sleeps until the socket can move bytes, for at most ms milliseconds
  // (real time, whatever the engine's clock).
  void waitForIo(int ms);
  void close();

  int errorClass() const { return errorClass_; }
  int errorDetail() const { return errorDetail_; }
  bool fail(int errorClass, int detail);

  // Sockets alive in the process.
  static int liveSockets();

 protected:
  // Restarts the progress clock (after any byte moved).
  void touch();
  bool timedOut() const;

 private:
  enum class State { kClosed, kConnecting, kHandshaking, kConnected };
  bool connectNext();

  std::string host_;
  uint16_t port_ = 0;
  int fd_ = -1;
  int errorClass_ = 0;
  int errorDetail_ = 0;
  uint32_t timeoutMs_ = 0;
  std::deque<std::string> outgoing_;
  size_t outgoingOffset_ = 0;
  bool cancelled_ = false;
  bool nat64_ = false;
  bool secure_ = false;
  std::vector<char> buffer_;
  size_t receivedSize_ = 0;
  State state_ = State::kClosed;
  std::unique_ptr<CTlsStream> tls_;
  // Resolved addresses still to try, and the last failure among them.
  std::vector<std::vector<unsigned char>> addresses_;
  std::vector<int> families_;
  size_t nextAddress_ = 0;
  int lastConnectClass_ = 0;
  int lastConnectDetail_ = 0;
  uint64_t lastProgress_ = 0;
};

// The NAT64 rule: on a network without an IPv4 address of its own (none, or
// a link-local 169.254.x.x one), a public dotted IPv4 literal is dialled as
// 64:ff9b::HHHH:HHHH. Loopback and private addresses are never rewritten:
// the well-known prefix cannot reach them, and loopback always works.
std::string nat64Host(const std::string& host);
// Whether the machine needs that rule (its own IPv4 address, probed once).
bool needsNat64(const std::string& ownIpv4);

}  // namespace velkora

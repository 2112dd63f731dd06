/*
 * Drives a non-blocking TCP client connection, optionally wrapped in TLS, through resolve,
 * connect, handshake, send and receive. connect resolves the host (through a NAT64 address when
 * nat64_ is set) and starts a connection to the first address that accepts one. pollConnect is
 * then polled until it reports kDone, moving through kConnecting and kHandshaking and falling back
 * to later addresses. Sends are queued and written by flush; receive reads into buffer_, which
 * grows when a read fills it. Methods that return bool return true on failure, with the cause in
 * errorClass_ and errorDetail_; touch and timedOut implement an inactivity timeout.
 */
#include "net/client_socket.h"

#include <cstdio>
#include <cstring>

#include "net/net_errors.h"
#include "net/tls_stream.h"
#include "platform/tcp_socket.h"

namespace velkora {

namespace {

// Counts constructed and not yet destroyed sockets, for liveSockets.
int gLiveSockets = 0;

constexpr size_t kInitialBuffer = 4095;
// A read that fills the buffer doubles it, up to this bound.
constexpr size_t kMaxBuffer = 1024 * 1024;

}  // namespace

std::string nat64Host(const std::string& host) {
  unsigned char b[4];
  if (!platform::parseIpv4Literal(host, b)) return host;
  // 172 with the high nibble 16 covers 172.16 to 172.31; a first byte of 224 or more covers
  // multicast and everything above it.
  const bool local = b[0] == 0 || b[0] == 10 || b[0] == 127 || (b[0] == 169 && b[1] == 254) ||
                     (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) || b[0] >= 224;
  if (local) return host;
  char text[48];
  std::snprintf(text, sizeof text, "64:ff9b::%02x%02x:%02x%02x", b[0], b[1], b[2], b[3]);
  return text;
}

// No IPv4 address, or only a link-local 169.254 one, means NAT64 is needed.
bool needsNat64(const std::string& ownIpv4) { return ownIpv4.empty() || ownIpv4.rfind("169.254.", 0) == 0; }

CClientSocket::CClientSocket(const std::string& host, uint16_t port) : host_(host), port_(port) {
  ++gLiveSockets;
}

CClientSocket::~CClientSocket() {
  close();
  --gLiveSockets;
}

int CClientSocket::liveSockets() { return gLiveSockets; }

// The current connection is closed before the peer changes; a later connect uses the new peer.
void CClientSocket::setPeer(const std::string& host, uint16_t port, bool secure) {
  close();
  host_ = host;
  port_ = port;
  secure_ = secure;
}

// Always returns true, so callers can write return fail(...) under the true-on-failure convention.
bool CClientSocket::fail(int errorClass, int detail) {
  errorClass_ = errorClass;
  errorDetail_ = detail;
  return true;
}

void CClientSocket::touch() { lastProgress_ = platform::monotonicMs(); }

bool CClientSocket::timedOut() const {
  // A cancel counts as a timeout; a timeoutMs_ of 0 disables the time limit, which measures from
  // the last touch.
  return cancelled_ || (timeoutMs_ != 0 && platform::monotonicMs() - lastProgress_ >= timeoutMs_);
}

void CClientSocket::close() {
  // The TLS stream is dropped before its socket is closed.
  tls_.reset();
  platform::closeSocket(fd_);
  fd_ = -1;
  state_ = State::kClosed;
  outgoing_.clear();
  outgoingOffset_ = 0;
  receivedSize_ = 0;
}

bool CClientSocket::isStale() const { return fd_ < 0 || platform::socketIsStale(fd_); }

bool CClientSocket::connect() {
  close();
  cancelled_ = false;
  errorClass_ = errorDetail_ = 0;
  touch();
  // With nat64_ set, an IPv4 literal is dialled through its mapped IPv6 address, while host_ stays
  // unchanged for TLS.
  const std::string dialled = nat64_ ? nat64Host(host_) : host_;
  std::vector<platform::SocketAddress> list;
  if (host_.empty() || port_ == 0) return fail(net::kErrResolve, 0);
  if (const int rc = platform::resolveTcpAddresses(dialled, port_, list)) return fail(net::kErrResolve, rc);
  addresses_.clear();
  families_.clear();
  // The resolved addresses are copied into two parallel vectors, which connectNext reads by the
  // same index.
  for (auto& a : list) {
    families_.push_back(a.family);
    addresses_.push_back(std::move(a.bytes));
  }
  nextAddress_ = 0;
  // If no address ever gets a socket, kErrConnect with detail 0 is reported.
  lastConnectClass_ = net::kErrConnect;
  lastConnectDetail_ = 0;
  return connectNext();
}

// Tries the addresses in resolver order until one connects or starts to;
// the failure reported is that of the last one.
bool CClientSocket::connectNext() {
  // Returns false once a connect starts; the state is then kConnecting and pollConnect finishes
  // it. It returns true when every address fails.
  while (nextAddress_ < addresses_.size()) {
    platform::SocketAddress address;
    address.family = families_[nextAddress_];
    address.bytes = addresses_[nextAddress_];
    ++nextAddress_;
    bool inProgress = false;
    bool connectFailed = false;
    int error = 0;
    fd_ = platform::startTcpConnect(address, &inProgress, &connectFailed, &error);
    if (fd_ < 0) {
      lastConnectClass_ = connectFailed ? net::kErrConnect : net::kErrSocket;
      lastConnectDetail_ = error;
      continue;
    }
    state_ = State::kConnecting;
    // The buffer is allocated once, on the first connection, and keeps its size across reconnects.
    if (buffer_.empty()) buffer_.resize(kInitialBuffer);
    return false;
  }
  return fail(lastConnectClass_, lastConnectDetail_);
}

CClientSocket::Progress CClientSocket::pollConnect() {
  // The loop lets kConnecting move straight to kHandshaking, or on to another address, within a
  // single poll.
  for (;;) {
    switch (state_) {
      case State::kConnected:
        return Progress::kDone;
      case State::kClosed:
        fail(net::kErrNotConnected, 0);
        return Progress::kFailed;
      case State::kConnecting: {
        int error = 0;
        const int ready = platform::pollSocket(fd_, false, true, 0, &error);
        if (ready < 0) {
          fail(net::kErrConnectPending, error);
          close();
          return Progress::kFailed;
        }
        if (ready == 0) {
          if (timedOut()) {
            fail(net::kErrConnectTimeout, 0);
            close();
            return Progress::kFailed;
          }
          return Progress::kPending;
        }
        // A refused or failed connect is reported here; the next address is tried, and only if
        // none remain does the poll fail.
        if (const int pending = platform::socketPendingError(fd_)) {
          platform::closeSocket(fd_);
          fd_ = -1;
          state_ = State::kClosed;
          lastConnectClass_ = net::kErrConnectPending;
          lastConnectDetail_ = pending;
          if (connectNext()) return Progress::kFailed;
          continue;
        }
        touch();
        if (!secure_) {
          state_ = State::kConnected;
          return Progress::kDone;
        }
        tls_ = std::make_unique<CTlsStream>();
        // Whether host_ is an IP literal is passed to the TLS start.
        if (tls_->start(fd_, host_, platform::isIpLiteral(host_))) {
          fail(tls_->errorClass(), tls_->errorDetail());
          close();
          return Progress::kFailed;
        }
        state_ = State::kHandshaking;
        break;
      }
      case State::kHandshaking: {
        const CTlsStream::Io io = tls_->handshake();
        if (io == CTlsStream::Io::kOk) {
          touch();
          state_ = State::kConnected;
          return Progress::kDone;
        }
        if (io == CTlsStream::Io::kFailed) {
          fail(tls_->errorClass(), tls_->errorDetail());
          close();
          return Progress::kFailed;
        }
        if (timedOut()) {
          fail(net::kErrConnectTimeout, 0);
          close();
          return Progress::kFailed;
        }
        return Progress::kPending;
      }
    }
  }
}

void CClientSocket::queue(std::string bytes) {
  if (!bytes.empty()) outgoing_.push_back(std::move(bytes));
}

CClientSocket::Progress CClientSocket::flush() {
  if (state_ != State::kConnected) {
    fail(net::kErrSend, 0);
    return Progress::kFailed;
  }
  while (!outgoing_.empty()) {
    const std::string& front = outgoing_.front();
    // outgoingOffset_ records how much of the front string is already sent, so a partial write
    // resumes where it stopped.
    const char* data = front.data() + outgoingOffset_;
    const size_t size = front.size() - outgoingOffset_;
    long sent;
    int error = 0;
    if (tls_) {
      CTlsStream::Io io;
      sent = tls_->write(data, size, io);
      if (io == CTlsStream::Io::kFailed || io == CTlsStream::Io::kClosed) {
        fail(io == CTlsStream::Io::kClosed ? net::kErrSend : tls_->errorClass(), tls_->errorDetail());
        close();
        return Progress::kFailed;
      }
    } else {
      sent = platform::sendOnSocket(fd_, data, size, &error);
      if (sent < 0) {
        fail(net::kErrSend, error);
        close();
        return Progress::kFailed;
      }
    }
    // Nothing sent means the socket would block: a cancel fails as kErrSendTimeout, inactivity as
    // kErrSendStalled, and otherwise the call is pending.
    if (sent == 0) {
      if (cancelled_) {
        fail(net::kErrSendTimeout, 0);
        close();
        return Progress::kFailed;
      }
      if (timedOut()) {
        fail(net::kErrSendStalled, 0);
        close();
        return Progress::kFailed;
      }
      return Progress::kPending;
    }
    touch();
    outgoingOffset_ += static_cast<size_t>(sent);
    if (outgoingOffset_ == front.size()) {
      outgoing_.pop_front();
      outgoingOffset_ = 0;
    }
  }
  return Progress::kDone;
}

CClientSocket::Receive CClientSocket::receive() {
  receivedSize_ = 0;
  if (state_ != State::kConnected) {
    fail(net::kErrNotConnected, 0);
    return Receive::kFailed;
  }
  long n;
  int error = 0;
  if (tls_) {
    CTlsStream::Io io;
    n = tls_->read(buffer_.data(), buffer_.size(), io);
    if (io == CTlsStream::Io::kClosed) return Receive::kClosed;
    if (io == CTlsStream::Io::kFailed) {
      fail(tls_->errorClass(), tls_->errorDetail());
      return Receive::kFailed;
    }
    // Any other TLS result means no data yet and is treated like a plain socket's would-block code
    // of -2.
    if (io != CTlsStream::Io::kOk) n = -2;
  } else {
    n = platform::receiveFromSocket(fd_, buffer_.data(), buffer_.size(), &error);
    if (n == 0) return Receive::kClosed;
    if (n == -1) {
      fail(net::kErrReceive, error);
      return Receive::kFailed;
    }
  }
  if (n == -2) {
    if (timedOut()) {
      fail(net::kErrReceiveTimeout, 0);
      return Receive::kFailed;
    }
    // A would-block leaves kErrWouldBlock as the last error without failing.
    errorClass_ = net::kErrWouldBlock;
    errorDetail_ = 0;
    return Receive::kNothing;
  }
  touch();
  receivedSize_ = static_cast<size_t>(n);
  // A read that fills the buffer doubles it, keeping the received bytes: 4095 grows to 8190 and so
  // on up to 1048320, after which the next doubling is capped at 1048576.
  if (receivedSize_ == buffer_.size() && buffer_.size() < kMaxBuffer) {
    // The data is consumed before the next receive, so growing now keeps it.
    std::vector<char> bigger(std::min(buffer_.size() * 2, kMaxBuffer));
    std::memcpy(bigger.data(), buffer_.data(), receivedSize_);
    buffer_.swap(bigger);
  }
  return Receive::kData;
}

// Blocks until the connection is up and the queue is sent, waiting at most 1 ms between polls;
// returns true on failure.
bool CClientSocket::waitSent() {
  for (;;) {
    const Progress p = pollConnect();
    if (p == Progress::kFailed) return true;
    if (p == Progress::kDone) {
      const Progress f = flush();
      if (f == Progress::kFailed) return true;
      if (f == Progress::kDone) return false;
    }
    waitForIo(1);
  }
}

void CClientSocket::waitForIo(int ms) {
  int error = 0;
  // Waits for reading once connected or handshaking, and for writing while still connecting or
  // with data queued. With no socket or a poll error, it sleeps instead so the caller's loop does
  // not spin.
  if (fd_ < 0 || platform::pollSocket(fd_, state_ == State::kConnected || state_ == State::kHandshaking,
                                      state_ != State::kConnected || !outgoing_.empty(), ms, &error) < 0) {
    platform::sleepRealMs(static_cast<uint32_t>(ms));
  }
}

}  // namespace velkora

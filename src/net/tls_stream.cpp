/*
 * Wraps an OpenSSL client session over a socket the caller already connected. start configures the
 * session and the expected peer name, and handshake is then called until it returns kOk. After
 * that, read and write move bytes. Every failure is reduced to a class and a detail in errorClass_
 * and errorDetail_. All sessions share one context built on first use.
 */
#include "net/tls_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/net_errors.h"

namespace velkora {

namespace {

// One context for the process: it holds the trust store, read once.
SSL_CTX* clientContext() {
  // Built once for the process. If SSL_CTX_new fails, the null is kept and every later start fails
  // with kErrTls. The context requires TLS 1.2 or newer, checks the peer's certificate and loads
  // the default trust store.
  static SSL_CTX* context = [] {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    // With partial writes, write may report fewer bytes than asked. A retry after kWantWrite may
    // pass the rest from a different address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
    // Servers that close without close_notify end close-delimited bodies;
    // whether such a body is complete is the HTTP layer's question.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
    return ctx;
  }();
  return context;
}

}  // namespace

CTlsStream::~CTlsStream() {
  if (ssl_) SSL_free(ssl_);
}

// Returns true on failure with kErrTls set. When SSL_set_fd fails, ssl_ is still set and is freed
// by the destructor.
bool CTlsStream::start(int fd, const std::string& host, bool ipLiteral) {
  SSL_CTX* ctx = clientContext();
  ssl_ = ctx ? SSL_new(ctx) : nullptr;
  if (!ssl_ || SSL_set_fd(ssl_, fd) != 1) {
    errorClass_ = net::kErrTls;
    errorDetail_ = static_cast<int>(ERR_GET_REASON(ERR_get_error()));
    ERR_clear_error();
    return true;
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  // Wildcards must cover a whole label: "*.example.com" may match, "w*.example.com" never does.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  bool bad;
  // An IP literal is checked against the certificate's addresses and sends no server name. A host
  // name is sent as SNI and also checked against the certificate.
  if (ipLiteral) {
    bad = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1;
  } else {
    bad = SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1 || X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) != 1;
  }
  if (bad) {
    errorClass_ = net::kErrTls;
    errorDetail_ = 0;
    ERR_clear_error();
    return true;
  }
  // Puts the session in client mode. No bytes move until handshake is called.
  SSL_set_connect_state(ssl_);
  return false;
}

// kWantRead and kWantWrite mean the caller should wait on the socket and then repeat the same
// call. A verification result counts only during the handshake; otherwise the detail is the reason
// of the first queued error, or SSL_get_error's code when the queue is empty.
CTlsStream::Io CTlsStream::classify(int rc, bool handshaking) {
  switch (SSL_get_error(ssl_, rc)) {
    case SSL_ERROR_WANT_READ:
      return Io::kWantRead;
    case SSL_ERROR_WANT_WRITE:
      return Io::kWantWrite;
    case SSL_ERROR_ZERO_RETURN:
      return Io::kClosed;
    default:
      break;
  }
  const long verify = SSL_get_verify_result(ssl_);
  if (handshaking && verify != X509_V_OK) {
    errorClass_ = net::kErrTlsVerify;
    errorDetail_ = static_cast<int>(verify);
  } else {
    errorClass_ = net::kErrTls;
    const unsigned long e = ERR_peek_error();
    errorDetail_ = e ? static_cast<int>(ERR_GET_REASON(e)) : SSL_get_error(ssl_, rc);
  }
  ERR_clear_error();
  return Io::kFailed;
}

CTlsStream::Io CTlsStream::handshake() {
  // The error queue is emptied first, so classify sees only this call's errors.
  ERR_clear_error();
  const int rc = SSL_do_handshake(ssl_);
  if (rc == 1) return Io::kOk;
  // Errors like kWantRead pass through unchanged so the caller can retry.
  const Io io = classify(rc, true);
  // A peer that closes during the handshake is a failed handshake.
  if (io == Io::kClosed) {
    errorClass_ = net::kErrTls;
    errorDetail_ = 0;
    return Io::kFailed;
  }
  return io;
}

// Returns the number of bytes moved on success. Otherwise it returns 0 and io tells whether to
// wait, whether the peer closed, or whether the session failed.
long CTlsStream::read(void* buffer, size_t size, Io& io) {
  ERR_clear_error();
  size_t done = 0;
  const int rc = SSL_read_ex(ssl_, buffer, size, &done);
  if (rc == 1) {
    io = Io::kOk;
    return static_cast<long>(done);
  }
  io = classify(rc, false);
  return 0;
}

long CTlsStream::write(const void* data, size_t size, Io& io) {
  ERR_clear_error();
  size_t done = 0;
  const int rc = SSL_write_ex(ssl_, data, size, &done);
  if (rc == 1) {
    io = Io::kOk;
    return static_cast<long>(done);
  }
  io = classify(rc, false);
  return 0;
}

}  // namespace velkora

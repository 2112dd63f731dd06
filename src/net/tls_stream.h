// CTlsStream: TLS over a connected non-blocking socket, for https:// URLs.
//
// The server's certificate chain is verified against the system's trust store
// (OpenSSL's default locations; the standard OpenSSL variables SSL_CERT_FILE
// and SSL_CERT_DIR replace them, which is how a test trusts its own
// authority), and the certificate must name the host (or IP address) that
// was asked for. A connection that fails verification fails; there is no
// fallback to plain text.
#pragma once

#include <cstddef>
#include <string>

typedef struct ssl_st SSL;

namespace velkora {

class CTlsStream {
 public:
  enum class Io { kOk, kWantRead, kWantWrite, kClosed, kFailed };

  CTlsStream() = default;
  ~CTlsStream();
  CTlsStream(const CTlsStream&) = delete;
  CTlsStream& operator=(const CTlsStream&) = delete;

  // Prepares the session on fd for host. Returns true on failure (see
  // errorClass/errorDetail).
  bool start(int fd, const std::string& host, bool ipLiteral);
  // Advances the handshake: kOk when it is complete.
  Io handshake();
  // Like recv/send: the count moved (> 0), else the reason in io.
  long read(void* buffer, size_t size, Io& io);
  long write(const void* data, size_t size, Io& io);

  int errorClass() const { return errorClass_; }
  int errorDetail() const { return errorDetail_; }

 private:
  Io classify(int rc, bool handshaking);

  SSL* ssl_ = nullptr;
  int errorClass_ = 0;
  int errorDetail_ = 0;
};

}  // namespace velkora

// CHttpSocket: HTTP/1.1 requests over a CClientSocket, one at a time, with
// keep-alive, redirects, bodies of known length, chunked and close-delimited
// bodies, into memory or into a file.
//
//   CHttpSocket http("example.com", 0);           // port 0: 80 (443 for TLS)
//   http.requestHeaders()["Accept"] = "text/plain";
//   if (http.get("/index.html")) fail(...);        // true: could not start
//   each frame: switch (http.poll()) { ... }       // or http.wait() to block
//   http.status(), http.body()
//
// A body meant for a file streams through an atomic file: the file is
// replaced only when the whole body of a 2xx answer arrived, so a failed or
// refused download never leaves a partial file over the old one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "net/client_socket.h"
#include "net/http_response_parser.h"
#include "platform/atomic_file.h"

namespace velkora {

class CHttpSocket : public CClientSocket {
 public:
  enum class Result { kRunning, kComplete, kFailed };
  // What the response state reports: idle, reading a body of known length,
  // reading a chunked body, complete.
  enum ResponseState { kIdle = 0, kReadingLength = 2, kReadingChunked = 3, kComplete = 6 };
  static const char kUserAgent[];

  CHttpSocket(const std::string& host = "", uint16_t port = 0, bool secure = false);

  std::map<std::string, std::string>& requestHeaders() { return requestHeaders_; }
  void setNoRedirects(bool on) { noRedirects_ = on; }
  // The next responses go to this file (an OS path) instead of memory; ""
  // goes back to memory.
  void setOutputFile(const std::string& path) { outputPath_ = path; }

  // Start a request on the current peer (reusing an open connection to it).
  // Return true when it could not start (errorClass tells why).
  bool get(const std::string& target);
  bool post(const std::string& target, const std::string& body);
  // The request texts exactly as sent (target gets a leading "/").
  std::string getText(const std::string& target) const;
  std::string postText(const std::string& target, const std::string& body) const;

  Result poll();
  // Polls in 1 ms steps until the request completes or fails.
  Result wait();
  // Drops the running request (the connection is closed).
  void abort();

  int status() const { return parser_.status(); }
  const std::map<std::string, std::string>& responseHeaders() const { return parser_.headers(); }
  const std::string& body() const { return body_; }
  std::string takeBody() { return std::move(body_); }
  int responseState() const { return responseState_; }
  // Where a failed request broke: -1 connecting (including name resolution
  // and TLS), -2 sending, -3 receiving or reading the response.
  int failureCode() const { return failureCode_; }
  int redirects() const { return redirects_; }

 private:
  enum class Phase { kIdle, kConnecting, kSending, kReceiving, kDone, kFailed };
  std::string headText(const char* method, const std::string& target) const;
  bool start(std::string request, bool allowReuse);
  Result failWith(int code);
  // Handles the parser's steps for the bytes just received.
  Result consume(const char* data, size_t size);
  Result onHead();
  Result onComplete(bool excess);
  bool redirect();
  // A reused connection that the server dropped before answering is
  // tried once more on a fresh one.
  bool retryFresh();

  std::map<std::string, std::string> requestHeaders_;
  bool noRedirects_ = false;
  CHttpResponseParser parser_;
  std::string body_;
  std::string outputPath_;
  platform::AtomicFile output_;
  bool discardBody_ = false;
  int responseState_ = kIdle;
  Phase phase_ = Phase::kIdle;
  int failureCode_ = 0;
  int redirects_ = 0;
  std::string request_;
  bool reused_ = false;
  bool anyResponseByte_ = false;
};

}  // namespace velkora

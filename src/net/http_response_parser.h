// CHttpResponseParser: reads an HTTP/1.x response from bytes as they arrive,
// in pieces of any size. The head is kept (bounded by kMaxHeadLine and
// kMaxHead); body bytes are handed to the body sink as they come and never
// kept here, so a body of any length passes through in bounded memory.
//
//   parser.setBodySink([](const char* p, size_t n) { ...; return 0; });
//   size_t used; auto step = parser.feed(data, size, used);
//   kHead: the head is complete (status and headers are readable); feed the
//          rest (data + used) to go on with the body.
//   kComplete: the body is complete; bytes after it (data + used) are not
//          part of this response.
//   kFailed: errorClass() says why (net_errors.h); nothing more is read.
// When the connection ends, peerClosed() completes a body that runs until
// the close and fails anything else.
//
// Interim responses (1xx) are skipped. 204 and 304 have no body. Without a
// length and chunking, the body runs until the close when the response says
// it closes the connection (or is HTTP/1.0); otherwise the response fails
// with kErrNoLength, since its end could never be found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace velkora {

class CHttpResponseParser {
 public:
  enum class Step { kNeedMore, kHead, kComplete, kFailed };
  // Receives body bytes; returns 0, or an error class that fails the response.
  using BodySink = std::function<int(const char* data, size_t size)>;

  void setBodySink(BodySink sink) { sink_ = std::move(sink); }
  // Ready for a new response (the sink stays).
  void reset();
  Step feed(const char* data, size_t size, size_t& consumed);
  Step peerClosed();

  int status() const { return status_; }
  // Names in lower case; a repeated header keeps its last value.
  const std::map<std::string, std::string>& headers() const { return headers_; }
  std::string header(const std::string& lowerName) const;
  int errorClass() const { return error_; }
  bool isChunked() const { return mode_ == Mode::kChunked; }
  bool headComplete() const { return phase_ >= Phase::kBody; }
  // The connection may carry another request after this response.
  bool keepAlive() const;
  uint64_t bodyBytes() const { return bodyBytes_; }

 private:
  enum class Phase { kStatus, kHeaders, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailers, kDone, kFailed };
  enum class Mode { kNone, kLength, kChunked, kUntilClose };

  Step fail(int errorClass);
  // Takes bytes up to and including a line feed into line_. Returns true when
  // a whole line is in line_ (without its CR LF); false when more is needed
  // or the line failed (then phase_ is kFailed).
  bool takeLine(const char* data, size_t size, size_t& at, int notCrLfClass);
  bool parseStatusLine();
  bool parseHeaderLine();
  // Decides how the body is delimited once the head is complete.
  bool beginBody();
  bool parseChunkSize();
  bool deliver(const char* data, size_t size);

  BodySink sink_;
  Phase phase_ = Phase::kStatus;
  Mode mode_ = Mode::kNone;
  std::string line_;
  size_t headBytes_ = 0;
  int status_ = 0;
  bool http10_ = false;
  std::map<std::string, std::string> headers_;
  uint64_t remaining_ = 0;
  uint64_t bodyBytes_ = 0;
  int error_ = 0;
  bool headReported_ = false;
};

}  // namespace velkora

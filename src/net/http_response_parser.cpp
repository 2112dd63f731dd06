/*
 * Parses an HTTP/1.x response incrementally as a state machine. feed() walks phase_ from the
 * status line through the header lines to one of three body framings chosen by beginBody, and on
 * to kDone or kFailed. Head bytes gather one line at a time in line_ via takeLine, which also
 * enforces the head size limits, while body bytes go straight to the sink through deliver and are
 * only counted. Every parse error goes through fail, which parks phase_ at kFailed, so later feed
 * and peerClosed calls keep reporting failure until reset().
 */
#include "net/http_response_parser.h"

#include <cctype>
#include <cstring>

#include "encoding/ascii.h"
#include "net/net_errors.h"

namespace velkora {

using namespace net;

namespace {

// Strips only spaces and tabs from both ends, so "  gzip\t" becomes "gzip" and an all-blank string
// becomes empty.
std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// Up to 18 decimal digits (no overflow), nothing else.
bool parseDecimal(const std::string& text, uint64_t& out) {
  // Eighteen digits cap the value at 999,999,999,999,999,999, below 2^64, so the multiply-add
  // never wraps.
  if (text.empty() || text.size() > 18) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Returns every field to its start value so one parser can read successive responses on a
// kept-alive connection.
void CHttpResponseParser::reset() {
  phase_ = Phase::kStatus;
  mode_ = Mode::kNone;
  line_.clear();
  headBytes_ = 0;
  status_ = 0;
  http10_ = false;
  headers_.clear();
  remaining_ = 0;
  bodyBytes_ = 0;
  error_ = 0;
  headReported_ = false;
}

std::string CHttpResponseParser::header(const std::string& lowerName) const {
  auto it = headers_.find(lowerName);
  return it == headers_.end() ? std::string() : it->second;
}

// HTTP/1.0 answers and close-delimited bodies never allow reuse; otherwise reuse holds unless
// Connection is "close" in any letter case, so a missing header means keep-alive.
bool CHttpResponseParser::keepAlive() const {
  if (http10_ || mode_ == Mode::kUntilClose) return false;
  return asciiLower(trimmed(header("connection"))) != "close";
}

CHttpResponseParser::Step CHttpResponseParser::fail(int errorClass) {
  phase_ = Phase::kFailed;
  error_ = errorClass;
  line_.clear();
  return Step::kFailed;
}

// Example: line_ holds "HTTP/1.1 2" and the next piece is "00 OK\r\nX"; "00 OK\r" is appended, at
// moves just past the LF, and the CR is dropped, leaving "HTTP/1.1 200 OK".
bool CHttpResponseParser::takeLine(const char* data, size_t size, size_t& at, int notCrLfClass) {
  const void* found = std::memchr(data + at, '\n', size - at);
  const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
  const size_t piece = end - at;
  // Head lines count against the head's limit as they arrive, so endless
  // lines and endless headers both stop at a bound.
  if (line_.size() + piece > kMaxHeadLine || headBytes_ + piece > kMaxHead) {
    fail(kErrHeadTooLarge);
    return false;
  }
  line_.append(data + at, piece);
  headBytes_ += piece;
  at = end;
  // No line feed yet: phase_ is unchanged, which feed reads as a need for more bytes.
  if (!found) return false;
  ++at;
  // The line feed counts toward kMaxHead but never enters line_.
  ++headBytes_;
  // A bare LF fails with the caller's error class, so each phase reports its own kind of malformed
  // line.
  if (line_.empty() || line_.back() != '\r') {
    fail(notCrLfClass);
    return false;
  }
  line_.pop_back();
  return true;
}

bool CHttpResponseParser::parseStatusLine() {
  // "HTTP/1.1 200 OK": the code is the number after the first space.
  const size_t space = line_.find(' ');
  if (line_.compare(0, 5, "HTTP/") != 0 || space == std::string::npos || space + 4 > line_.size() + 0) {
    fail(kErrStatusLine);
    return false;
  }
  int code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line_[i]))) {
      fail(kErrStatusLine);
      return false;
    }
    code = code * 10 + (line_[i] - '0');
  }
  // After the three digits either the line ends or a space follows, so "HTTP/1.1 2000" fails while
  // "HTTP/1.1 200" without a reason phrase passes.
  if (code < 100 || (space + 4 < line_.size() && line_[space + 4] != ' ')) {
    fail(kErrStatusLine);
    return false;
  }
  status_ = code;
  // Only an exact "HTTP/1.0" counts as 1.0; any other version is handled like 1.1 for keep-alive
  // and framing.
  http10_ = line_.compare(0, space, "HTTP/1.0") == 0;
  // Drops the headers of a preceding interim 1xx answer so they do not mix into the final one.
  headers_.clear();
  return true;
}

bool CHttpResponseParser::parseHeaderLine() {
  const size_t colon = line_.find(':');
  if (colon == std::string::npos || colon == 0) {
    fail(kErrEmptyHeaderName);
    return false;
  }
  const std::string name = asciiLower(trimmed(line_.substr(0, colon)));
  const std::string value = trimmed(line_.substr(colon + 1));
  if (name.empty()) {
    fail(kErrEmptyHeaderName);
    return false;
  }
  // Two different lengths leave the body's end in doubt.
  if (name == "content-length" && headers_.count(name) && headers_[name] != value) {
    fail(kErrBadContentLength);
    return false;
  }
  headers_[name] = value;
  return true;
}

bool CHttpResponseParser::beginBody() {
  phase_ = Phase::kBody;
  // A zero length sends feed from kBody straight to kDone without reading anything.
  if ((status_ >= 100 && status_ < 200) || status_ == 204 || status_ == 304) {
    mode_ = Mode::kLength;
    remaining_ = 0;
    return true;
  }
  // Chunking decides over a length when both are sent: the length would
  // count the chunk framing as body.
  auto te = headers_.find("transfer-encoding");
  if (te != headers_.end()) {
    // Only the value chunked in any case is accepted; a list such as "gzip, chunked" fails.
    if (asciiLower(te->second) != "chunked") {
      fail(kErrTransferEncoding);
      return false;
    }
    mode_ = Mode::kChunked;
    phase_ = Phase::kChunkSize;
    return true;
  }
  auto length = headers_.find("content-length");
  if (length != headers_.end()) {
    if (!parseDecimal(length->second, remaining_)) {
      fail(kErrBadContentLength);
      return false;
    }
    mode_ = Mode::kLength;
    return true;
  }
  if (http10_ || asciiLower(header("connection")) == "close") {
    mode_ = Mode::kUntilClose;
    return true;
  }
  fail(kErrNoLength);
  return false;
}

bool CHttpResponseParser::parseChunkSize() {
  // "1a2b[;extension]": at most 15 hexadecimal digits after leading zeros,
  // so no size reaches 2^60.
  size_t i = 0;
  while (i < line_.size() && line_[i] == '0') ++i;
  // Leading zeros never count against the 15-digit limit, yet alone still count as a digit: "000"
  // gives size 0.
  const size_t firstSignificant = i;
  uint64_t size = 0;
  bool anyDigit = firstSignificant > 0;
  for (; i < line_.size(); ++i) {
    const int d = hexDigit(line_[i]);
    if (d < 0) break;
    anyDigit = true;
    // Example: "1000000000000000" has 16 significant digits, so the 16th fails here before the
    // value could reach 2^60.
    if (i - firstSignificant >= 15) {
      fail(kErrChunkSize);
      return false;
    }
    size = size * 16 + static_cast<uint64_t>(d);
  }
  while (i < line_.size() && (line_[i] == ' ' || line_[i] == '\t')) ++i;
  // After the digits and blanks only the line end or a ';' opening an extension may follow:
  // "1a;name=x" gives 26, "1g" fails.
  if (!anyDigit || (i < line_.size() && line_[i] != ';')) {
    fail(kErrChunkSize);
    return false;
  }
  remaining_ = size;
  phase_ = size == 0 ? Phase::kTrailers : Phase::kChunkData;
  return true;
}

bool CHttpResponseParser::deliver(const char* data, size_t size) {
  if (size == 0) return true;
  // Bytes are counted before the sink runs, so bodyBytes_ includes a piece the sink refused;
  // without a sink they are counted and dropped.
  bodyBytes_ += size;
  const int rc = sink_ ? sink_(data, size) : 0;
  if (rc != 0) {
    fail(rc);
    return false;
  }
  return true;
}

// Loops over one buffer until it is used up, the head completes, the body ends or a step fails;
// consumed always tells how far it read, so the caller passes data + consumed back in.
CHttpResponseParser::Step CHttpResponseParser::feed(const char* data, size_t size, size_t& consumed) {
  size_t at = 0;
  auto result = [&](Step step) {
    consumed = at;
    return step;
  };
  for (;;) {
    switch (phase_) {
      case Phase::kFailed:
        return result(Step::kFailed);
      case Phase::kDone:
        return result(Step::kComplete);
      case Phase::kStatus:
        if (at == size) return result(Step::kNeedMore);
        // takeLine's false means either a bad line (phase_ already kFailed) or a partial one kept
        // in line_ for the next call.
        if (!takeLine(data, size, at, kErrStatusLine)) return result(phase_ == Phase::kFailed ? Step::kFailed : Step::kNeedMore);
        if (!parseStatusLine()) return result(Step::kFailed);
        line_.clear();
        phase_ = Phase::kHeaders;
        break;
      case Phase::kHeaders:
        if (at == size) return result(Step::kNeedMore);
        if (!takeLine(data, size, at, kErrHeaderLine)) return result(phase_ == Phase::kFailed ? Step::kFailed : Step::kNeedMore);
        if (line_.empty()) {
          if (status_ >= 100 && status_ < 200) {
            // An interim answer: the real one follows (headBytes_ keeps
            // counting, so endless interim answers stop too).
            phase_ = Phase::kStatus;
            break;
          }
          // Stopping at kHead, with the framing already chosen, lets the caller read status and
          // headers before any body byte is delivered.
          if (!beginBody()) return result(Step::kFailed);
          headReported_ = true;
          return result(Step::kHead);
        }
        if (!parseHeaderLine()) return result(Step::kFailed);
        line_.clear();
        break;
      case Phase::kBody:
        if (mode_ == Mode::kLength) {
          // Takes the smaller of what is left of the body and what is on hand: with Content-Length
          // 10 and 4 bytes here, 4 are delivered and 6 remain.
          const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, size - at));
          if (!deliver(data + at, take)) return result(Step::kFailed);
          at += take;
          remaining_ -= take;
          if (remaining_ == 0) {
            phase_ = Phase::kDone;
            break;
          }
          return result(Step::kNeedMore);
        }
        // Until the close.
        if (!deliver(data + at, size - at)) return result(Step::kFailed);
        at = size;
        return result(Step::kNeedMore);
      case Phase::kChunkSize:
        if (at == size) return result(Step::kNeedMore);
        if (!takeLine(data, size, at, kErrChunkSize)) return result(phase_ == Phase::kFailed ? Step::kFailed : Step::kNeedMore);
        if (!parseChunkSize()) return result(Step::kFailed);
        line_.clear();
        break;
      case Phase::kChunkData: {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, size - at));
        if (!deliver(data + at, take)) return result(Step::kFailed);
        at += take;
        remaining_ -= take;
        if (remaining_ != 0) return result(Step::kNeedMore);
        phase_ = Phase::kChunkEnd;
        break;
      }
      case Phase::kChunkEnd:
        if (at == size) return result(Step::kNeedMore);
        if (!takeLine(data, size, at, kErrChunkSize)) return result(phase_ == Phase::kFailed ? Step::kFailed : Step::kNeedMore);
        // Chunk data must be followed by exactly CR LF; anything else on that line fails.
        if (!line_.empty()) return result(fail(kErrChunkSize));
        phase_ = Phase::kChunkSize;
        break;
      case Phase::kTrailers:
        if (at == size) return result(Step::kNeedMore);
        // Trailer lines still count against kMaxHead together with the head.
        if (!takeLine(data, size, at, kErrHeaderLine)) return result(phase_ == Phase::kFailed ? Step::kFailed : Step::kNeedMore);
        if (line_.empty()) {
          phase_ = Phase::kDone;
          break;
        }
        line_.clear();  // trailer fields are not used
        break;
    }
  }
}

CHttpResponseParser::Step CHttpResponseParser::peerClosed() {
  if (phase_ == Phase::kDone) return Step::kComplete;
  if (phase_ == Phase::kFailed) return Step::kFailed;
  // A close is the normal end only for a body delimited by the close.
  if (phase_ == Phase::kBody && mode_ == Mode::kUntilClose) {
    phase_ = Phase::kDone;
    return Step::kComplete;
  }
  // A body shorter than its length, a chunked body without its last chunk,
  // or no complete head: the answer is cut off.
  return fail(kErrClosedEarly);
}

}  // namespace velkora

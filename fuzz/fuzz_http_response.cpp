// Fuzzes the HTTP response parser: the input (after two control bytes) is
// an answer from a server, fed in pieces of a size the first byte chooses,
// followed by the close of the connection. The second byte makes the body
// sink refuse after that many kilobytes now and then, as a full disk would.
// Checked on the way: no piece is over-consumed, no body byte is invented,
// and a finished parser stays finished.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http_response_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using velkora::CHttpResponseParser;
  if (size < 2) return 0;
  const size_t piece = static_cast<size_t>(data[0]) + 1;
  const size_t refuseAfter = data[1] & 1 ? static_cast<size_t>(data[1]) * 1024 : SIZE_MAX;
  data += 2;
  size -= 2;

  CHttpResponseParser parser;
  size_t bodyBytes = 0;
  parser.setBodySink([&](const char*, size_t n) {
    bodyBytes += n;
    return bodyBytes > refuseAfter ? 1 : 0;
  });
  const char* text = reinterpret_cast<const char*>(data);
  size_t at = 0;
  CHttpResponseParser::Step step = CHttpResponseParser::Step::kNeedMore;
  while (at < size || step == CHttpResponseParser::Step::kHead) {
    const size_t n = std::min(piece, size - at);
    size_t used = 0;
    step = parser.feed(text + at, n, used);
    if (used > n) std::abort();
    at += used;
    if (step == CHttpResponseParser::Step::kComplete || step == CHttpResponseParser::Step::kFailed) break;
    if (step == CHttpResponseParser::Step::kNeedMore && used != n) std::abort();
  }
  if (step != CHttpResponseParser::Step::kComplete && step != CHttpResponseParser::Step::kFailed) {
    step = parser.peerClosed();
  }
  if (bodyBytes > size || parser.bodyBytes() != bodyBytes) std::abort();
  size_t used = 0;
  if (parser.feed("x", 1, used) != step || used != 0) std::abort();
  if (step == CHttpResponseParser::Step::kFailed && parser.errorClass() == 0) std::abort();
  (void)parser.keepAlive();
  return 0;
}

// The HTTP client's parts on their own: URLs, request texts, multipart
// bodies, the response parser and the NAT64 rule.
#include <gtest/gtest.h>

#include "net/client_socket.h"
#include "net/http_response_parser.h"
#include "net/http_socket.h"
#include "net/mime_multipart.h"
#include "net/net_errors.h"
#include "net/url.h"

namespace velkora {
namespace {

// The scheme keeps its "://" and the case it was written in, and a port of 0 means that none was
// given, so effectivePort falls back to 80 or 443. Brackets around an IPv6 host are removed. A
// query can follow the host directly ("/?q=/x"), and a '?' after the '#' belongs to the fragment.
// The request target is "/" when the path is empty and never includes the fragment.
TEST(UrlTest, SplitsEveryPart) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* query;
    const char* fragment;
    int effectivePort;
    const char* target;
  };
  const Case cases[] = {
      {"http://example.com/a/b?x=1#top", "http://", "example.com", 0, "/a/b", "?x=1", "#top", 80, "/a/b?x=1"},
      {"example.com:8080", "", "example.com", 8080, "", "", "", 8080, "/"},
      {"https://example.com", "https://", "example.com", 0, "", "", "", 443, "/"},
      {"HTTPS://h:444/p", "HTTPS://", "h", 444, "/p", "", "", 444, "/p"},
      {"http://[::1]:81/v6", "http://", "::1", 81, "/v6", "", "", 81, "/v6"},
      {"http://[::1]/v6", "http://", "::1", 0, "/v6", "", "", 80, "/v6"},
      {"http://h?q=/x", "http://", "h", 0, "", "?q=/x", "", 80, "/?q=/x"},
      {"http://h#frag?no", "http://", "h", 0, "", "", "#frag?no", 80, "/"},
      {"/relative/path", "", "", 0, "/relative/path", "", "", 80, "/relative/path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CUrl url(c.text);
    EXPECT_EQ(url.scheme(), c.scheme);
    EXPECT_EQ(url.host(), c.host);
    EXPECT_EQ(url.port(), c.port);
    EXPECT_EQ(url.path(), c.path);
    EXPECT_EQ(url.query(), c.query);
    EXPECT_EQ(url.fragment(), c.fragment);
    EXPECT_EQ(url.effectivePort(), c.effectivePort);
    EXPECT_EQ(url.requestTarget(), c.target);
    EXPECT_FALSE(url.badPort());
  }
  // A port is rejected when it is 0, above 65535, contains a non-digit or has more digits than any
  // valid port.
  for (const char* bad : {"http://h:0/", "http://h:65536/", "http://h:8x/", "http://h:1234567/"}) {
    EXPECT_TRUE(CUrl(bad).badPort()) << bad;
  }
}

TEST(HttpRequestTextTest, GetAndPostAreWrittenExactly) {
  // Port 0 selects the scheme default, which is 80 here and 443 with TLS below.
  CHttpSocket http("example.com", 0);
  EXPECT_EQ(http.port(), 80);
  http.requestHeaders()["X-B"] = "2";
  // CR and LF inside a header value are stripped, so the injected text stays on the X-A line and
  // cannot start a header of its own.
  http.requestHeaders()["X-A"] = "1\r\nInjected: yes";
  EXPECT_EQ(http.getText("index.html?q=1"),
            "GET /index.html?q=1 HTTP/1.1\r\nHost: example.com\r\n"
            "User-Agent: CHttpSocket/1.0 (Windows) Velkora Framework\r\n"
            "Connection: Keep-Alive\r\nCache-Control: no-cache\r\n"
            "X-A: 1Injected: yes\r\nX-B: 2\r\n\r\n");
  http.requestHeaders().clear();
  http.requestHeaders()["Content-Type"] = "application/x-www-form-urlencoded";
  // postText adds Content-Length (7 for "a=1&b=2") after the fixed headers and before the caller's
  // headers.
  EXPECT_EQ(http.postText("/form", "a=1&b=2"),
            "POST /form HTTP/1.1\r\nHost: example.com\r\n"
            "User-Agent: CHttpSocket/1.0 (Windows) Velkora Framework\r\n"
            "Connection: Keep-Alive\r\nCache-Control: no-cache\r\nContent-Length: 7\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=2");
  EXPECT_EQ(CHttpSocket("h", 0, true).port(), 443);
}

TEST(MimeMultiPartTest, PartsInOrderAndABoundaryThatNoContentHolds) {
  // The boundary is given explicitly so the body can be compared exactly.
  CMimeMultiPart form("1700000000");
  form.addValue("name", "value");
  form.addFile("upload", "a.txt", "file\r\nbytes", "Content-Type: application/octet-stream");
  EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=1700000000");
  // The file part's extra header line is placed right after its Content-Disposition line, and the
  // closing delimiter adds "--".
  EXPECT_EQ(form.body(),
            "--1700000000\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nvalue\r\n"
            "--1700000000\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\nfile\r\nbytes\r\n--1700000000--\r\n");
  CMimeMultiPart clash("42");
  clash.addValue("x", "contains --42 inside");
  // Because a part contains "--42", the boundary is changed to "42-1", so no content can end a
  // part early.
  EXPECT_EQ(clash.boundary(), "42-1");
}

// One parse run: the final step, what the parser reported, the body collected by the sink, and how
// many input bytes were left after completion.
struct Parsed {
  CHttpResponseParser::Step step;
  int status;
  std::string body;
  int errorClass;
  bool keepAlive;
  size_t excess;
};

// Feeds text in pieces of the given size; closed: the peer closes at the end.
Parsed parse(const std::string& text, size_t piece, bool closed) {
  CHttpResponseParser parser;
  std::string body;
  parser.setBodySink([&](const char* p, size_t n) {
    body.append(p, n);
    return 0;
  });
  CHttpResponseParser::Step step = CHttpResponseParser::Step::kNeedMore;
  size_t at = 0;
  size_t excess = 0;
  // The loop goes on while input remains, and also when the parser stops at kHead, in which case
  // it is fed again (with zero bytes if the input has run out) so it can continue past the head.
  while (at < text.size() || step == CHttpResponseParser::Step::kHead) {
    const size_t n = std::min(piece, text.size() - at);
    size_t used = 0;
    step = parser.feed(text.data() + at, n, used);
    at += used;
    if (step == CHttpResponseParser::Step::kComplete) {
      // Bytes that the parser did not use once it reports kComplete belong after this response;
      // ExcessAndKeepAlive checks them.
      excess = text.size() - at;
      break;
    }
    if (step == CHttpResponseParser::Step::kFailed) break;
    // A parser asking for more data must have used everything it was given; otherwise bytes would
    // be lost between pieces.
    if (step == CHttpResponseParser::Step::kNeedMore && used < n) ADD_FAILURE() << "bytes left unread";
  }
  if (closed && step != CHttpResponseParser::Step::kComplete && step != CHttpResponseParser::Step::kFailed) {
    // peerClosed turns a read-until-close body into kComplete and a body that was cut short into a
    // failure.
    step = parser.peerClosed();
  }
  return {step, parser.status(), body, parser.errorClass(), parser.keepAlive(), excess};
}

TEST(HttpResponseParserTest, BodiesAndFailuresInAnyPieces) {
  using Step = CHttpResponseParser::Step;
  struct Case {
    const char* name;
    std::string text;
    bool closed;
    Step step;
    int status;  // or the error class when failed
    const char* body;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, Step::kComplete, 200, "hello"},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, Step::kComplete, 200, ""},
      {"chunked", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n5;x=y\r\nalpha\r\n04\r\nbeta\r\n0\r\nT: 1\r\n\r\n",
       false, Step::kComplete, 200, "alphabeta"},
      {"chunking wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
       false, Step::kComplete, 200, "x"},
      {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nrest", true, Step::kComplete, 200, "rest"},
      {"http/1.0 until close", "HTTP/1.0 200 OK\r\n\r\nold", true, Step::kComplete, 200, "old"},
      {"interim skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nz", false,
       Step::kComplete, 201, "z"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, Step::kComplete, 204, ""},
      {"not modified ignores length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, Step::kComplete,
       304, ""},
      {"no length on a kept connection", "HTTP/1.1 200 OK\r\n\r\nbody", false, Step::kFailed, net::kErrNoLength, ""},
      {"gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, Step::kFailed, net::kErrTransferEncoding, ""},
      {"status line with LF", "HTTP/1.1 200 OK\nContent-Length: 0\r\n\r\n", false, Step::kFailed, net::kErrStatusLine, ""},
      {"garbage status", "SSH-2.0-OpenSSH\r\n\r\n", false, Step::kFailed, net::kErrStatusLine, ""},
      {"short status", "HTTP/1.1 20\r\n\r\n", false, Step::kFailed, net::kErrStatusLine, ""},
      {"header with LF", "HTTP/1.1 200 OK\r\nContent-Length: 0\n\r\n", false, Step::kFailed, net::kErrHeaderLine, ""},
      {"empty header name", "HTTP/1.1 200 OK\r\n: x\r\n\r\n", false, Step::kFailed, net::kErrEmptyHeaderName, ""},
      {"header without colon", "HTTP/1.1 200 OK\r\nnocolon\r\n\r\n", false, Step::kFailed, net::kErrEmptyHeaderName, ""},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, Step::kFailed, net::kErrBadContentLength, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false, Step::kFailed,
       net::kErrBadContentLength, ""},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, Step::kFailed,
       net::kErrBadContentLength, ""},
      {"chunk size 2^63", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\nab", false, Step::kFailed,
       net::kErrChunkSize, ""},
      {"chunk size junk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, Step::kFailed,
       net::kErrChunkSize, ""},
      {"chunk without CR LF after it", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxY0\r\n\r\n", false,
       Step::kFailed, net::kErrChunkSize, ""},
      {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, Step::kFailed, net::kErrClosedEarly, ""},
      {"cut chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true, Step::kFailed,
       net::kErrClosedEarly, ""},
      {"cut head", "HTTP/1.1 200 OK\r\nContent-Le", true, Step::kFailed, net::kErrClosedEarly, ""},
      {"header line of 10 MB", "HTTP/1.1 200 OK\r\nX: " + std::string(10 << 20, 'a'), false, Step::kFailed,
       net::kErrHeadTooLarge, ""},
  };
  for (const Case& c : cases) {
    // Each case is parsed one byte at a time, in 7-byte pieces and in a single piece of up to 2^30
    // bytes, and the result must not change.
    for (size_t piece : {size_t(1), size_t(7), size_t(1) << 30}) {
      // Feeding the 10 MB header one byte at a time would be too slow.
      if (piece == 1 && c.text.size() > 100000) continue;
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      const Parsed p = parse(c.text, piece, c.closed);
      ASSERT_EQ(p.step, c.step);
      if (c.step == Step::kFailed) {
        EXPECT_EQ(p.errorClass, c.status);
      } else {
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.body, c.body);
      }
    }
  }
}

TEST(HttpResponseParserTest, EndlessHeadersStopAtTheHeadLimit) {
  CHttpResponseParser parser;
  size_t used = 0;
  // 17 is the length of the status line, which on its own leaves the parser waiting for headers.
  ASSERT_EQ(parser.feed("HTTP/1.1 200 OK\r\n", 17, used), CHttpResponseParser::Step::kNeedMore);
  // Each line is 8 + 100 + 2 = 110 bytes long.
  const std::string line = "X-More: " + std::string(100, 'm') + "\r\n";
  size_t fed = 0;
  CHttpResponseParser::Step step = CHttpResponseParser::Step::kNeedMore;
  // The cap of 100 * kMaxHead stops the loop even if the parser never enforced its limit.
  while (step == CHttpResponseParser::Step::kNeedMore && fed < 100 * net::kMaxHead) {
    step = parser.feed(line.data(), line.size(), used);
    fed += line.size();
  }
  EXPECT_EQ(step, CHttpResponseParser::Step::kFailed);
  EXPECT_EQ(parser.errorClass(), net::kErrHeadTooLarge);
  // The failure must come no later than the line that crosses kMaxHead.
  EXPECT_LE(fed, net::kMaxHead + line.size());
}

TEST(HttpResponseParserTest, ExcessAndKeepAlive) {
  // The five bytes of "EXTRA" after the five-byte body are counted as excess; keepAlive stays
  // true, and the client test shows that the socket still drops the connection in this case.
  const Parsed longer = parse("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 1 << 20, false);
  EXPECT_EQ(longer.body, "hello");
  EXPECT_EQ(longer.excess, 5u);
  EXPECT_TRUE(longer.keepAlive);
  EXPECT_FALSE(parse("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 99, false).keepAlive);
  // An HTTP/1.0 answer without a keep-alive header does not keep the connection open.
  EXPECT_FALSE(parse("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 99, false).keepAlive);
}

TEST(Nat64Test, OnlyPublicIpv4LiteralsAreRewrittenWhenThereIsNoIpv4Address) {
  // By these cases, an empty address and a link-local 169.254 address both count as having no IPv4
  // address, while a private 192.168 address counts as having one.
  EXPECT_TRUE(needsNat64(""));
  EXPECT_TRUE(needsNat64("169.254.3.4"));
  EXPECT_FALSE(needsNat64("192.168.1.20"));
  const std::pair<const char*, const char*> cases[] = {
      {"203.0.113.5", "64:ff9b::cb00:7105"}, {"8.8.8.8", "64:ff9b::0808:0808"}, {"127.0.0.1", "127.0.0.1"},
      {"10.1.2.3", "10.1.2.3"},              {"192.168.0.1", "192.168.0.1"},    {"172.20.0.1", "172.20.0.1"},
      {"example.com", "example.com"},        {"::1", "::1"},
  };
  for (const auto& [host, dialled] : cases) EXPECT_EQ(nat64Host(host), dialled) << host;
}

}  // namespace
}  // namespace velkora

// CHttpSocket against the test server: well-formed and hostile answers,
// keep-alive, redirects, TLS, and bodies streamed to files.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "net/http_socket.h"
#include "net/net_errors.h"
#include "net/test_server.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::HttpTestServer;

// A loopback port with nothing listening on it.
int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// One request's result in a single value, so that table-driven cases can compare the code, the
// class and the body together.
struct Outcome {
  CHttpSocket::Result result;
  int code;  // status, or the failure code
  int errorClass;
  std::string body;
};

// A nonzero return from get() means the request never started and is reported as kFailed with the
// socket's failure code. Otherwise wait() gives the result: on failure the code is the failure
// code, and on success it is the HTTP status with errorClass 0 and the body held in memory.
Outcome fetch(CHttpSocket& http, const std::string& target) {
  if (http.get(target)) return {CHttpSocket::Result::kFailed, http.failureCode(), http.errorClass(), ""};
  const auto r = http.wait();
  if (r == CHttpSocket::Result::kFailed) return {r, http.failureCode(), http.errorClass(), ""};
  return {r, http.status(), 0, http.body()};
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Members are built before the constructor body runs, so the server and its CA file already
  // exist here, and every TLS client made later in a test verifies against that CA.
  HttpClientTest() { setenv("SSL_CERT_FILE", server.caFile().c_str(), 1); }

  // With no third constructor argument the client speaks plain HTTP to the server's "http" port on
  // the IPv4 loopback address.
  CHttpSocket plain() {
    return CHttpSocket("127.0.0.1", static_cast<uint16_t>(server.port("http")));
  }

  HttpTestServer server;
};

TEST_F(HttpClientTest, WellFormedAndHostileAnswers) {
  struct Case {
    const char* target;
    int code;  // status, or -1 / -2 / -3
    int errorClass;
    const char* body;
  };
  // Failure codes follow the stage that failed: every receive-side problem below is -3, while
  // connect and TLS failures later give -1 and an interrupted send gives -2. A body longer than
  // Content-Length still yields its first Content-Length bytes ("hello").
  const Case cases[] = {
      {"/hello", 200, 0, "hello"},
      {"/chunked", 200, 0, "alphabetagamma"},
      {"/close", 200, 0, "until the close"},
      {"/status/404", 404, 0, "status 404"},
      {"/bad/interim", 200, 0, "ok"},
      {"/bad/no-content", 204, 0, ""},
      {"/bad/longer-body", 200, 0, "hello"},
      {"/bad/short-body", -3, net::kErrClosedEarly, ""},
      {"/bad/cut-chunked", -3, net::kErrClosedEarly, ""},
      {"/bad/cut-head", -3, net::kErrClosedEarly, ""},
      {"/bad/no-length", -3, net::kErrNoLength, ""},
      {"/bad/gzip", -3, net::kErrTransferEncoding, ""},
      {"/bad/status-lf", -3, net::kErrStatusLine, ""},
      {"/bad/garbage", -3, net::kErrStatusLine, ""},
      {"/bad/header-lf", -3, net::kErrHeaderLine, ""},
      {"/bad/empty-name", -3, net::kErrEmptyHeaderName, ""},
      {"/bad/two-lengths", -3, net::kErrBadContentLength, ""},
      {"/bad/negative-length", -3, net::kErrBadContentLength, ""},
      {"/bad/chunk-huge", -3, net::kErrChunkSize, ""},
      {"/bad/chunk-junk", -3, net::kErrChunkSize, ""},
      {"/bad/chunk-no-crlf", -3, net::kErrChunkSize, ""},
      {"/bad/endless-headers", -3, net::kErrHeadTooLarge, ""},
      {"/bad/long-header", -3, net::kErrHeadTooLarge, ""},
      {"/bad/endless-interim", -3, net::kErrHeadTooLarge, ""},
      {"/redirect-loop", -3, net::kErrTooManyRedirects, ""},
      {"/redirect-relative", 200, 0, "hello"},
  };
  // One socket for every case: failures and closes must leave it usable.
  CHttpSocket http = plain();
  // A generous limit keeps the slower hostile answers from being misread as stalls; it is lowered
  // only for the stall cases that follow.
  http.setTimeout(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Outcome o = fetch(http, c.target);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.errorClass, c.errorClass);
    EXPECT_EQ(o.body, c.body);
  }
  // A peer that goes silent ends the request once the timeout passed; a
  // slow one that keeps sending does not, however long it takes.
  http.setTimeout(300);
  for (const char* stalled : {"/stall", "/stall-body"}) {
    const Outcome o = fetch(http, stalled);
    EXPECT_EQ(o.code, -3) << stalled;
    EXPECT_EQ(o.errorClass, net::kErrReceiveTimeout) << stalled;
  }
  http.setTimeout(2000);  // less than the 2.5 s the answer takes
  // If the limit covered the whole request instead of each silence, this answer would end in
  // kErrReceiveTimeout.
  EXPECT_EQ(fetch(http, "/trickle").body, "a slow but steady answer!");
}

// A /keepalive body reads "<connection id> req=<n>", where n counts the requests served on that
// connection.
TEST_F(HttpClientTest, KeepAliveReusesTheConnectionUntilTheServerCloses) {
  CHttpSocket http = plain();
  const std::string first = fetch(http, "/keepalive").body;
  const std::string second = fetch(http, "/keepalive").body;
  // Only the part from the first space is compared, so " req=1" proves the first request opened a
  // new connection whatever its id.
  ASSERT_EQ(first.substr(first.find(' ')), " req=1");
  // The same id with req=2 shows that the second request reused the first connection.
  EXPECT_EQ(second, first.substr(0, first.find(' ')) + " req=2");
  EXPECT_EQ(fetch(http, "/close").body, "until the close");
  // After /close the server hangs up, so the client has to reconnect and the count starts again at
  // 1; the offset from the second body works because both bodies share the same id prefix.
  EXPECT_EQ(fetch(http, "/keepalive").body.substr(second.find(' ')), " req=1");
  // Excess bytes after a body end the connection too.
  fetch(http, "/keepalive");
  // The surplus bytes after "hello" make the client drop the connection, so the following
  // /keepalive reports req=1 again.
  EXPECT_EQ(fetch(http, "/bad/longer-body").body, "hello");
  EXPECT_EQ(fetch(http, "/keepalive").body.substr(second.find(' ')), " req=1");
}

TEST_F(HttpClientTest, RedirectsFollowToOtherPortsHostsAndSchemes) {
  CHttpSocket http = plain();
  Outcome o = fetch(http, "/redirect/3");
  EXPECT_EQ(o.code, 200);
  // Three hops alternate between the two plain ports, through "localhost".
  EXPECT_EQ(o.body, "arrived on " + std::to_string(server.port("http2")));
  EXPECT_EQ(http.redirects(), 3);
  // host() reports the host of the last hop, not the one given to the constructor.
  EXPECT_EQ(http.host(), "localhost");
  CHttpSocket toTls = plain();
  // The query of /redirect-to is the absolute Location, which here points at the TLS port, so the
  // client switches scheme partway through the chain.
  o = fetch(toTls, "/redirect-to?" + server.base("https") + "/hello");
  EXPECT_EQ(o.body, "hello");
  EXPECT_TRUE(toTls.isSecure());
  CHttpSocket noFollow = plain();
  // With redirects turned off, the 302 itself is the final answer and its own body is kept.
  noFollow.setNoRedirects(true);
  EXPECT_EQ(fetch(noFollow, "/redirect-to?/hello").code, 302);
  EXPECT_EQ(noFollow.body(), "moved");
}

TEST_F(HttpClientTest, TlsVerifiesTheChainAndTheName) {
  // The third argument true turns on TLS; the address literal matches the server's certificate
  // here, while the "https_wrongname" port below does not.
  CHttpSocket trusted("127.0.0.1", static_cast<uint16_t>(server.port("https")), true);
  EXPECT_EQ(fetch(trusted, "/hello").body, "hello");
  CHttpSocket byName("localhost", static_cast<uint16_t>(server.port("https")), true);
  EXPECT_EQ(fetch(byName, "/chunked").body, "alphabetagamma");
  CHttpSocket untrusted("127.0.0.1", static_cast<uint16_t>(server.port("https_untrusted")), true);
  // A failed verification counts as a connect-stage failure (-1), and errorDetail carries the
  // verifier's own code.
  Outcome o = fetch(untrusted, "/hello");
  EXPECT_EQ(o.code, -1);
  EXPECT_EQ(o.errorClass, net::kErrTlsVerify);
  EXPECT_EQ(untrusted.errorDetail(), 20);  // unable to get the local issuer certificate
  CHttpSocket wrongName("127.0.0.1", static_cast<uint16_t>(server.port("https_wrongname")), true);
  o = fetch(wrongName, "/hello");
  EXPECT_EQ(o.code, -1);
  EXPECT_EQ(o.errorClass, net::kErrTlsVerify);
  EXPECT_EQ(wrongName.errorDetail(), 64);  // IP address mismatch
  // Plain HTTP spoken to a TLS port is not taken for an answer.
  CHttpSocket plainToTls("127.0.0.1", static_cast<uint16_t>(server.port("https")));
  // The limit keeps the test short in case the TLS side just waits for a handshake instead of
  // answering.
  plainToTls.setTimeout(2000);
  // Only a negative code is required, because the exact stage of failure depends on how the TLS
  // port reacts to plain text.
  EXPECT_LT(fetch(plainToTls, "/hello").code, 0);
}

TEST_F(HttpClientTest, APeerThatClosesWhileWeSendFailsTheSend) {
  // 16 << 20 is 16,777,216 bytes, far more than socket buffers hold, so the server's close arrives
  // while the client is still sending.
  const std::string body(16 << 20, 'b');
  for (const char* name : {"http", "https"}) {
    SCOPED_TRACE(name);
    CHttpSocket http("127.0.0.1", static_cast<uint16_t>(server.port(name)), name == std::string("https"));
    http.setTimeout(10000);
    // post() returning false means the request started; the failure shows up in wait() with the
    // send-stage code -2.
    ASSERT_FALSE(http.post("/reject-body", body));
    EXPECT_EQ(http.wait(), CHttpSocket::Result::kFailed);
    EXPECT_EQ(http.failureCode(), -2);
  }
}

TEST_F(HttpClientTest, ConnectingFailures) {
  CHttpSocket refused("127.0.0.1", static_cast<uint16_t>(closedPort()));
  Outcome o = fetch(refused, "/");
  EXPECT_EQ(o.code, -1);
  // A refused connect is reported under kErrConnectPending, with the errno placed in errorDetail.
  EXPECT_EQ(o.errorClass, net::kErrConnectPending);
  EXPECT_EQ(refused.errorDetail(), ECONNREFUSED);
  // An empty host name fails at resolution before any connect is attempted.
  CHttpSocket noHost("", 80);
  o = fetch(noHost, "/");
  EXPECT_EQ(o.code, -1);
  EXPECT_EQ(o.errorClass, net::kErrResolve);
}

TEST_F(HttpClientTest, FilesAreReplacedOnlyByCompleteSuccessfulBodies) {
  test::TempDir out;
  const std::string path = out.file("target.bin");
  CHttpSocket http = plain();
  http.setTimeout(1000);
  // From here on, bodies go to the file instead of to memory, for every case in the table.
  http.setOutputFile(path);
  struct Case {
    const char* target;
    int code;
    bool replaced;
  };
  const Case cases[] = {
      {"/bad/short-body", -3, false}, {"/bad/cut-chunked", -3, false}, {"/status/404", 404, false},
      {"/stall-body", -3, false},     {"/bigchunked?3000000", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Each case first restores "old content", so a case that fails cannot hide behind the result
    // of the one before it.
    test::writeFile(path, "old content");
    // The 404 case completes normally but still must not replace the file, because only a
    // successful status counts.
    EXPECT_EQ(fetch(http, c.target).code, c.code);
    EXPECT_EQ(http.body(), "");  // a file's body never goes to memory
    const std::string now = test::readFile(path);
    if (c.replaced) {
      ASSERT_EQ(now.size(), 3000000u);
      // Samples every 4099th byte against the server's i % 251 pattern; for example, i = 4099 must
      // hold 4099 - 16 * 251 = 83.
      for (size_t i = 0; i < now.size(); i += 4099) ASSERT_EQ(static_cast<unsigned char>(now[i]), i % 251) << i;
    } else {
      EXPECT_EQ(now, "old content");
    }
    EXPECT_EQ(test::runCommand("ls -A " + test::shellQuote(out.path()) + " | grep -c tmp"), 1);  // no temporary left
  }
}

TEST_F(HttpClientTest, AVariableBodyHasABound) {
  CHttpSocket http = plain();
  // kMaxMemoryBody + 1 is one byte over the limit. With no output file the body would be held in
  // memory, so the request fails instead.
  const Outcome o = fetch(http, "/big?" + std::to_string(net::kMaxMemoryBody + 1));
  EXPECT_EQ(o.code, -3);
  EXPECT_EQ(o.errorClass, net::kErrBodyTooLarge);
}

}  // namespace
}  // namespace velkora

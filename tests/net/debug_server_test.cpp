// The debug HTTP server: its parts alone, then every route of a live engine
// through requests over loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/debug_server_link.h"
#include "engine/velkora.h"
#include "lua/lua_state.h"
#include "net/debug_server.h"
#include "support/child_process.h"
#include "support/engine_test.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// A free loopback port in the debug server's range.
uint16_t freePort() { return static_cast<uint16_t>(test::freeLoopbackPort()); }

// Opens a blocking connection to the family's loopback address.
int connectTo(bool ipv6, uint16_t port) {
  // Returns -1 after closing the socket when the connection fails, so callers test only the return
  // value.
  const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  int result;
  if (ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (result != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Response {
  // head runs through the blank line that ends the headers, so header searches can include the
  // trailing CRLF.
  std::string head;
  std::string body;
};

// Reads count whole responses (by their Content-Length), polling the server
// between reads. Stops early when the server stays silent for many rounds.
std::vector<Response> readResponses(int fd, size_t count, const std::function<void()>& pollServer) {
  std::vector<Response> responses;
  std::string buffer;
  // Each idle round waits up to 1 ms, so 3000 quiet rounds in a row end the read with whatever was
  // complete; any received data resets the count.
  for (int idle = 0; responses.size() < count && idle < 3000;) {
    pollServer();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1) == 1) {
      char piece[65536];
      const ssize_t n = recv(fd, piece, sizeof piece, 0);
      // A closed or failed connection ends the read; a partial response still in the buffer is
      // dropped.
      if (n <= 0) break;
      buffer.append(piece, static_cast<size_t>(n));
      idle = 0;
    } else {
      ++idle;
    }
    // Splits off every complete response: the head ends at the first blank line and the body
    // length comes from a Content-Length header written in that exact case, 0 when absent. For
    // "...Content-Length: 2\r\n\r\nhi" the head is everything through the blank line and the body
    // is "hi".
    for (size_t end; (end = buffer.find("\r\n\r\n")) != std::string::npos;) {
      const std::string head = buffer.substr(0, end + 4);
      const size_t at = head.find("Content-Length: ");
      const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
      // A body not fully received yet waits for the next recv.
      if (buffer.size() < end + 4 + length) break;
      responses.push_back({head, buffer.substr(end + 4, length)});
      buffer.erase(0, end + 4 + length);
    }
  }
  return responses;
}

void sendAll(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
  // the test process.
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// ---- parts -----------------------------------------------------------------

class CRecordingActor : public CHttpActor {
 public:
  CRecordingActor() : CHttpActor(-1, "") {}
  // Each request handed on by the parser becomes one string, so cases compare the whole call list.
  void onGet(const std::string& path) override { calls.push_back("GET " + path); }
  void onPost(const std::string& path, const std::string* body) override {
    // A null body is written as "null", which the Content-Length 0 case produces.
    calls.push_back("POST " + path + " " + (body ? "[" + *body + "]" : "null"));
  }
  std::vector<std::string> calls;
};

TEST(DebugServerPartsTest, ParsesRequestsInPiecesAndPipelined) {
  struct Case {
    std::vector<std::string> packets;
    std::vector<std::string> calls;
    int rejected;
  };
  // Packets are fed one by one; the cases cover a request split mid-token, two requests in one
  // packet, a body spanning packets with the next request behind it, a mixed-case header name with
  // a tab before its value, a folded header line, an unsupported method and a bare CR, the last
  // three each counted as rejected while a following request still gets through. The explicit
  // length 22 keeps the NUL and the text after it in the last case's first packet.
  const Case cases[] = {
      {{"GET /var HTTP/1.1\r\nHost: x\r\n\r\n"}, {"GET /var"}, 0},
      {{"GE", "T /tr", "ace HTTP/1.1\r\n\r\n"}, {"GET /trace"}, 0},
      {{"GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n"}, {"GET /a", "GET /b"}, 0},
      {{"POST /lua/f HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", "cdeGET /c HTTP/1.1\r\n\r\n"},
       {"POST /lua/f [abcde]", "GET /c"}, 0},
      {{"POST /lua HTTP/1.1\r\ncontent-LENGTH:\t 0\r\n\r\n"}, {"POST /lua null"}, 0},
      {{"POST /lua HTTP/1.1\r\nX-A: 1\r\n  continued\r\n\r\n"}, {}, 1},
      {{"PUT /x HTTP/1.1\r\n\r\n", "GET /y HTTP/1.1\r\n\r\n"}, {"GET /y"}, 1},
      {{"GET /x HTTP/1.1\rX\n\r\n", "GET /y HTTP/1.1\r\n\r\n"}, {"GET /y"}, 1},
      {{std::string("GET /z HTTP/1.1\r\n\0junk", 22), "\r\n"}, {"GET /z"}, 0},
  };
  for (const Case& c : cases) {
    CRecordingActor actor;
    // false from onReceive keeps the connection open; true asks for it to be closed, as the bound
    // test shows.
    for (const std::string& packet : c.packets) EXPECT_FALSE(actor.onReceive(packet.data(), packet.size()));
    EXPECT_EQ(actor.calls, c.calls) << c.packets[0];
    EXPECT_EQ(actor.rejectedRequests(), c.rejected) << c.packets[0];
  }
}

TEST(DebugServerPartsTest, ClosesAPeerThatExceedsABound) {
  // Each bound is passed by one: a request line one byte over kMaxLine, one header line more than
  // kMaxHeaderLines, and a body length beyond any limit.
  const std::string longPath = "GET /" + std::string(CHttpActor::kMaxLine + 1, 'a');
  std::string manyHeaders = "GET / HTTP/1.1\r\n";
  for (size_t i = 0; i <= CHttpActor::kMaxHeaderLines; ++i) manyHeaders += "X: 1\r\n";
  const std::string bigBody = "POST /lua HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n";
  CRecordingActor a;
  EXPECT_TRUE(a.onReceive(longPath.data(), longPath.size()));
  CRecordingActor b;
  EXPECT_TRUE(b.onReceive(manyHeaders.data(), manyHeaders.size()));
  CRecordingActor c;  // refused, not answered
  // The oversized body is rejected without closing the connection and without reaching onPost.
  EXPECT_FALSE(c.onReceive(bigBody.data(), bigBody.size()));
  EXPECT_EQ(c.rejectedRequests(), 1);
  EXPECT_TRUE(c.calls.empty());
}

TEST(DebugServerPartsTest, FormatsTheDateLineAndContentType) {
  // Monday 5 January 2026, 9:07:03 UTC.
  const std::string text = CHttpActor::formatResponse("200", "hi", false, {}, 1767604023);
  // The hour is printed without a leading zero; keep-alive false gives Connection: close, and
  // text/html is the default type.
  EXPECT_EQ(text,
            "HTTP/1.1 200\r\nDate: Mon, 05 Jan 2026 9:07:03 GMT\r\nConnection: close\r\nContent-Length: 2\r\n"
            "Content-Type: text/html\r\n\r\nhi");
  // A Content-Type passed among the extra headers replaces the default rather than being added
  // beside it.
  const std::string css = CHttpActor::formatResponse("200 OK", "", true, {{"Content-Type", "text/css"}}, 0);
  EXPECT_NE(css.find("Connection: Keep-Alive\r\n"), std::string::npos);
  EXPECT_NE(css.find("Content-Type: text/css\r\n"), std::string::npos);
  EXPECT_EQ(css.find("text/html"), std::string::npos);
}

TEST(DebugServerPartsTest, LuaRunsOnlyForProgramsAndPagesOfTheServerItself) {
  struct Case {
    const char* origin;
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {nullptr, nullptr, true},  // curl, the debugger program
      {nullptr, "127.0.0.1:3000", true},
      {"http://127.0.0.1:3000", "127.0.0.1:3000", true},
      {"http://localhost:3000", "localhost:3000", true},
      {"http://[::1]:3000", "[::1]:3000", true},
      {"http://evil.example", "127.0.0.1:3000", false},    // another site's page
      {"http://evil.example:3000", "evil.example:3000", false},  // a name pointed at loopback
      {"null", "127.0.0.1:3000", false},
      {"http://127.0.0.1:3000", nullptr, false},
      {"http://127.0.0.1:3001", "127.0.0.1:3000", false},
      {nullptr, "evil.example:3000", false},  // a rebound name, even without Origin
  };
  for (const Case& c : cases) {
    CHttpActor::HeaderMap headers;
    // Names are stored in lower case, the form these cases rely on.
    if (c.origin) headers["origin"] = c.origin;
    if (c.host) headers["host"] = c.host;
    EXPECT_EQ(CDebugActor::postAllowed(headers), c.allowed) << (c.origin ? c.origin : "-") << " " << (c.host ? c.host : "-");
  }
}

TEST(DebugServerPartsTest, StaticPathsStayInsideTheRoot) {
  // The path is joined to the root after decoding: "/" and a trailing slash name index.html, "+"
  // becomes a space, %41 becomes A and a "%" without two hex digits stays as it is. Any ".." or
  // "." segment, double or encoded slash, NUL or backslash gives an empty string, which means
  // refused.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "web/index.html"},          {"/pages/", "web/pages/index.html"},
      {"/a+b%41.css", "web/a bA.css"},  {"/100%", "web/100%"},
      {"/../secret", ""},               {"/a/%2e%2e/%2e%2e/x", ""},
      {"//etc/passwd", ""},             {"/%2fetc/passwd", ""},
      {"/a%00b", ""},                   {"/a\\..\\b", ""},
      {"/./x", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(CDebugActor::staticPath("web", path), expected) << path;
  // With an empty root the result is the bare relative path, without a leading slash.
  EXPECT_EQ(CDebugActor::staticPath("", "/index.html"), "index.html");
}

// ---- a live engine ---------------------------------------------------------

class DebugServerTest : public test::CEngineTest {
 protected:
  void startServer(const std::string& root) {
    createEngine();
    port_ = freePort();
    // The debug tag takes the port and the static root as attributes.
    run("debug", {{"server", std::to_string(port_)}, {"server_root", root}});
    // The listeners open on the first poll.
    pollDebugServer(*engine_);
  }

  std::vector<Response> exchange(const std::vector<std::string>& pieces, size_t answers, bool ipv6 = false) {
    const int fd = connectTo(ipv6, port_);
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    for (const std::string& piece : pieces) {
      sendAll(fd, piece);
      // Polling between pieces makes the server read each piece on its own, testing the parser's
      // buffering over the real socket.
      for (int i = 0; i < 5; ++i) pollDebugServer(*engine_);
    }
    std::vector<Response> responses = readResponses(fd, answers, [&] { pollDebugServer(*engine_); });
    close(fd);
    return responses;
  }

  Response get(const std::string& path) {
    const auto responses = exchange({"GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n"}, 1);
    // A missing answer yields an empty Response so the following expectations fail instead of
    // indexing an empty vector.
    return responses.empty() ? Response{} : responses[0];
  }

  uint16_t port_ = 0;
};

TEST_F(DebugServerTest, AnswersEveryRoute) {
  test::writeFile(dir_.file("web/index.html"), "<p>index</p>");
  test::writeFile(dir_.file("web/theme.CSS"), "p{}");
  test::writeFile(dir_.file("web/pic.gif"), "GIF89a");
  startServer("web");
  engine_->variables().setString("a", "x\ny\\z");
  engine_->variables().setInteger("b", 7);

  // Values come back as strings, even the integer 7, with the newline and backslash of a escaped.
  const Response all = get("/var");
  // In name order (the engine's own "s." variables come after these).
  EXPECT_EQ(all.body.substr(0, 28), "{\n\t\"a\": \"x\\ny\\\\z\",\n\t\"b\": \"7\"");
  EXPECT_EQ(all.body.substr(all.body.size() - 3), "\n}\n");
  EXPECT_NE(all.head.find("HTTP/1.1 200\r\nDate: "), std::string::npos);
  EXPECT_NE(all.head.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(get("/var/b").body, "7");
  EXPECT_EQ(get("/var/nosuch").body, "undefined");
  EXPECT_EQ(get("/trace").body, "(0): \n");
  const Response memory = get("/memory_layer");
  EXPECT_EQ(memory.body.substr(0, 4), "0\n0\n");
  EXPECT_EQ(get("/font_cache").body, "");
  // Asking for /font_cache answers an empty body and creates the _font_cache directory beside the
  // files.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("_font_cache")));

  const Response index = get("/");
  EXPECT_EQ(index.body, "<p>index</p>");
  EXPECT_NE(index.head.find("Content-Type: text/html\r\n"), std::string::npos);
  const Response css = get("/theme.CSS");
  EXPECT_EQ(css.body, "p{}");
  // The extension is matched without regard to case, and only text/css is sent for it.
  EXPECT_NE(css.head.find("Content-Type: text/css\r\n"), std::string::npos);
  EXPECT_EQ(css.head.find("text/html"), std::string::npos);
  // A .gif gets the default text/html type.
  EXPECT_NE(get("/pic.gif").head.find("Content-Type: text/html\r\n"), std::string::npos);
  // A page whose own name was pointed at 127.0.0.1 reads nothing.
  const auto rebound = exchange({"GET /var HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) + "\r\n\r\n"}, 1);
  ASSERT_EQ(rebound.size(), 1u);
  EXPECT_EQ(rebound[0].head.substr(0, 13), "HTTP/1.1 403\r");
  EXPECT_EQ(rebound[0].body.find("\"a\""), std::string::npos);
  const Response missing = get("/missing.html");
  EXPECT_EQ(missing.head.substr(0, 13), "HTTP/1.1 404\r");
  // Content-Length counts the 13 bytes of "404 Not Found".
  EXPECT_NE(missing.head.find("Content-Length: 13\r\n"), std::string::npos);
  EXPECT_EQ(missing.body, "404 Not Found");
}

TEST_F(DebugServerTest, PostRunsLuaAndAnswersItsText) {
  startServer("");
  const auto post = [&](const std::string& path, const std::string& body) {
    const auto r = exchange({"POST " + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body},
                            1);
    return r.empty() ? std::string("<none>") : r[0].body;
  };
  // For /lua/answer the body runs first and then answer is called with an object whose
  // setHttpResponse text becomes the reply.
  EXPECT_EQ(post("/lua/answer", "function answer(e) e:setHttpResponse('ok') end"), "ok");
  const std::string error = post("/lua/answer", "function answer(e) e:setHttpResponse('again' end");
  // The syntax error; answer (still defined) is not called.
  EXPECT_NE(error.find("expected"), std::string::npos) << error;
  // Plain /lua answers nothing but leaves x set in the engine's Lua state, as the next check
  // confirms.
  EXPECT_EQ(post("/lua", "x = 42"), "");
  EXPECT_EQ(engine_->lua().runCode("assert(x == 42)"), false);
  EXPECT_EQ(post("/other", "y = 1"), "");
  // An empty body is refused with a fixed message instead of running.
  EXPECT_EQ(post("/lua", ""), "Invalid POST body.");
}

TEST_F(DebugServerTest, AnswersPiecesAndPipelinedRequestsInOrder) {
  startServer("");
  engine_->variables().setString("v", "one");
  // Two answers are asked for so that any extra reply to the split request would show up in the
  // count.
  const auto pieces = exchange({"GET /va", "r/v HTTP/1.1\r\nHo", "st: 127.0.0.1\r\n\r\n"}, 2);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].body, "one");
  const auto pipelined = exchange({"GET /var/v HTTP/1.1\r\n\r\nGET /var/w HTTP/1.1\r\n\r\n"}, 2);
  ASSERT_EQ(pipelined.size(), 2u);
  EXPECT_EQ(pipelined[0].body, "one");
  EXPECT_EQ(pipelined[1].body, "undefined");
  // PUT is not answered and the connection stays usable.
  const auto put = exchange({"PUT /var/v HTTP/1.1\r\n\r\n", "GET /var/v HTTP/1.1\r\n\r\n"}, 2);
  // Only the GET is answered, so the count stays at one.
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].body, "one");
}

TEST_F(DebugServerTest, RefusesPathsThatLeaveTheRoot) {
  test::writeFile(dir_.file("secret.txt"), "secret");
  test::writeFile(dir_.file("web/ok.txt"), "ok");
  // The link sits inside the root but points outside it, and is refused like the encoded and plain
  // .. paths.
  std::filesystem::create_symlink(dir_.file("secret.txt"), dir_.file("web/link.txt"));
  startServer("web");
  EXPECT_EQ(get("/ok.txt").body, "ok");
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/link.txt", "//etc/passwd"}) {
    EXPECT_EQ(get(path).body, "404 Not Found") << path;
  }
}

TEST_F(DebugServerTest, ListensOnLoopbackOnly) {
  startServer("");
  pollDebugServer(*engine_);
  engine_->variables().setString("v", "one");
  const int v6 = connectTo(true, port_);
  if (v6 >= 0) {  // machines without IPv6 have no ::1
    close(v6);
    const auto answer = exchange({"GET /var/v HTTP/1.1\r\n\r\n"}, 1, true);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].body, "one");
  }
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  int others = 0;
  for (ifaddrs* at = list; at; at = at->ifa_next) {
    if (!at->ifa_addr || (at->ifa_addr->sa_family != AF_INET && at->ifa_addr->sa_family != AF_INET6)) continue;
    sockaddr_storage address{};
    socklen_t length;
    if (at->ifa_addr->sa_family == AF_INET) {
      auto v4 = *reinterpret_cast<sockaddr_in*>(at->ifa_addr);
      // Any 127.x.x.x address belongs to loopback and is skipped, like ::1 below.
      if ((ntohl(v4.sin_addr.s_addr) >> 24) == 127) continue;
      v4.sin_port = htons(port_);
      std::memcpy(&address, &v4, sizeof v4);
      length = sizeof v4;
    } else {
      auto v6a = *reinterpret_cast<sockaddr_in6*>(at->ifa_addr);
      if (IN6_IS_ADDR_LOOPBACK(&v6a.sin6_addr)) continue;
      v6a.sin6_port = htons(port_);
      std::memcpy(&address, &v6a, sizeof v6a);
      length = sizeof v6a;
    }
    ++others;
    const int fd = socket(at->ifa_addr->sa_family, SOCK_STREAM, 0);
    // Each non-loopback address of this machine must refuse a connection on the server's port.
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0) << at->ifa_name;
    close(fd);
  }
  freeifaddrs(list);
  if (others == 0) GTEST_SKIP() << "no address but loopback on this machine";
}

TEST_F(DebugServerTest, PortsOutsideTheRangeKeepThePreviousServer) {
  startServer("");
  engine_->variables().setString("v", "one");
  // Both ports lie outside the accepted range, so neither call replaces the running server, which
  // still answers on the first port.
  for (const char* port : {"1023", "49152"}) run("debug", {{"server", port}});
  const auto answer = exchange({"GET /var/v HTTP/1.1\r\n\r\n"}, 1);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].body, "one");
}

}  // namespace
}  // namespace velkora

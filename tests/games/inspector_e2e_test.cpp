// The debug server of a game run headless: its routes over loopback, and
// the built-in inspector page in headless Chromium (the browser and the
// game are started here, on loopback only).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "render/surface.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/golden_image.h"
#include "support/test_support.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;

struct Response {
  std::string head;
  std::string body;
};

// One request to 127.0.0.1:port; the response read by its Content-Length.
// An empty head when the server cannot be reached or does not answer.
Response request(int port, const std::string& text) {
  Response response;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return response;
  }
  std::string buffer;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) break;
    char piece[65536];
    const ssize_t n = recv(fd, piece, sizeof piece, 0);
    if (n <= 0) break;
    buffer.append(piece, static_cast<size_t>(n));
    const size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const size_t at = buffer.find("Content-Length: ");
    const size_t length = at < end ? std::stoul(buffer.substr(at + 16)) : 0;
    if (buffer.size() >= end + 4 + length) {
      response.head = buffer.substr(0, end + 4);
      response.body = buffer.substr(end + 4, length);
      break;
    }
  }
  close(fd);
  return response;
}

Response get(int port, const std::string& path) { return request(port, "GET " + path + " HTTP/1.1\r\n\r\n"); }

Response post(int port, const std::string& path, const std::string& body) {
  return request(port, "POST " + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The inspector fixture with its port, run headless until a POST ends it.
class CRunningGame {
 public:
  CRunningGame() {
    port = test::freeLoopbackPort();
    const std::string fixture = test::gameFixture("inspector");
    fs::create_directories(dir.file("game"));
    fs::create_directories(dir.file("save"));
    std::string script = test::readFile(fixture + "/main.iet");
    for (size_t at; (at = script.find("@PORT@")) != std::string::npos;) script.replace(at, 6, std::to_string(port));
    test::writeFile(dir.file("game/main.iet"), script);
    for (const char* name : {"sub.iet", "system.ini", "drive.html"}) {
      fs::copy_file(fixture + "/" + name, dir.file(std::string("game/") + name));
    }
    game = std::make_unique<test::CChildProcess>(
        std::vector<std::string>{VELKORA_ENGINE_EXE, "--headless", "--fixed-clock", "--frames", "100000000",
                                 "--save-dir", dir.file("save"), "--dump-vars", dir.file("vars.json"),
                                 dir.file("game")},
        dir.file("game.out"));
  }

  // Waits until the game answers (its server opens on its first frames).
  bool ready() {
    for (int i = 0; i < 600; ++i) {
      if (!get(port, "/var/score").head.empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Ends the game through a Lua call and gives its exit status.
  int end() {
    post(port, "/lua/quit", "function quit(e) e:tag{\"exit\"} end");
    return game->wait(30000);
  }

  test::TempDir dir;
  int port = 0;
  std::unique_ptr<test::CChildProcess> game;
};

TEST(DebugServerGameTest, AnswersItsRoutesWhileTheGameRuns) {
  CRunningGame run;
  ASSERT_TRUE(run.ready()) << test::readFile(run.dir.file("game.out"));
  EXPECT_EQ(get(run.port, "/var/score").body, "10");
  EXPECT_EQ(get(run.port, "/var/nosuch").body, "undefined");
  EXPECT_NE(get(run.port, "/var").body.find("\n\t\"t.note\": \"hello\""), std::string::npos);
  // Stopped in sub.iet (the next block is past its end: line 0), called
  // from main.iet line 12 (the position after the call is line 13).
  EXPECT_EQ(get(run.port, "/trace").body, "sub.iet(0): \nmain.iet(13): \n");
  EXPECT_NE(get(run.port, "/memory_layer").head.find("HTTP/1.1 200"), std::string::npos);
  const Response page = get(run.port, "/drive.html");
  EXPECT_NE(page.body.find("<iframe id=\"inspector\""), std::string::npos);
  EXPECT_NE(page.head.find("Content-Type: text/html\r\n"), std::string::npos);
  const Response missing = get(run.port, "/nosuch.html");
  EXPECT_EQ(missing.head.substr(0, 13), "HTTP/1.1 404\r");
  EXPECT_EQ(missing.body, "404 Not Found");
  EXPECT_EQ(get(run.port, "/../system.ini").body, "404 Not Found");
  const Response inspector = get(run.port, "/inspector");
  EXPECT_NE(inspector.head.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(inspector.body.find("Velkora inspector"), std::string::npos);
  EXPECT_EQ(post(run.port, "/lua/answer", "function answer(e) e:setHttpResponse('ok') end").body, "ok");
  // A page of another site cannot make a browser run code in the game.
  const Response foreign = request(run.port,
                                   "POST /lua/set HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n"
                                   "Content-Length: 45\r\n\r\nfunction set(e) e:tag{'var',name='score'} end");
  EXPECT_EQ(foreign.head.substr(0, 13), "HTTP/1.1 403\r");
  EXPECT_EQ(get(run.port, "/var/score").body, "10");
  EXPECT_EQ(run.end(), 0);
}

// Headless Chromium with a profile of its own; its output goes to a file.
int runChromium(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& outputFile) {
  std::vector<std::string> argv = {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--no-first-run", "--user-data-dir=" + dir.file("profile")};
  argv.insert(argv.end(), args.begin(), args.end());
  test::CChildProcess browser(argv, outputFile);
  return browser.wait(120000);
}

TEST(InspectorPageTest, ListsVariablesAndTheCallStackAndRunsLuaThatChangesAVariable) {
  ASSERT_TRUE(fs::exists("/usr/bin/chromium")) << "chromium is installed by tools/dev/install-deps.sh";
  CRunningGame run;
  ASSERT_TRUE(run.ready()) << test::readFile(run.dir.file("game.out"));
  const std::string base = "http://127.0.0.1:" + std::to_string(run.port);

  // drive.html works the inspector in a frame and reports what it shows.
  ASSERT_EQ(runChromium(run.dir, {"--virtual-time-budget=30000", "--dump-dom", base + "/drive.html"},
                        run.dir.file("dom.html")),
            0);
  const std::string dom = test::readFile(run.dir.file("dom.html"));
  ASSERT_NE(dom.find("end of report"), std::string::npos) << dom;
  EXPECT_NE(dom.find("position: sub.iet(0)"), std::string::npos) << dom;
  EXPECT_NE(dom.find("stack: main.iet(13)"), std::string::npos) << dom;
  EXPECT_NE(dom.find("answer: score set"), std::string::npos) << dom;
  EXPECT_NE(dom.find("var: score=42"), std::string::npos) << dom;
  EXPECT_NE(dom.find("var: t.note=hello"), std::string::npos) << dom;
  // The layer tree and the log as it grows (the Lua call's own var tag
  // came after the debugprint).
  EXPECT_NE(dom.find("layers: bg left=3 top=4 width=16 height=8 alpha=1 visible=1"), std::string::npos) << dom;
  EXPECT_NE(dom.find("log: main.iet(9): hello inspector"), std::string::npos) << dom;
  EXPECT_EQ(get(run.port, "/var/score").body, "42");

  // A picture of the page itself.
  const std::string shot = run.dir.file("inspector.png");
  ASSERT_EQ(runChromium(run.dir, {"--window-size=1000,900", "--virtual-time-budget=5000", "--screenshot=" + shot,
                                  base + "/inspector"},
                        run.dir.file("shot.out")),
            0);
  CSurface picture;
  ASSERT_FALSE(test::loadPngFile(shot, picture));
  EXPECT_EQ(picture.width(), 1000);
  // The header bar in the inspector's colour.
  EXPECT_EQ(picture.pixel(500, 5) & 0xFFFFFFu, 0x203050u);
  fs::create_directories(std::string(VELKORA_BINARY_DIR) + "/test-output");
  fs::copy_file(shot, std::string(VELKORA_BINARY_DIR) + "/test-output/inspector.png",
                fs::copy_options::overwrite_existing);

  EXPECT_EQ(run.end(), 0);
  const auto vars = test::parseFlatJson(test::readFile(run.dir.file("vars.json")));
  EXPECT_EQ(vars.at("score"), "42");
}

}  // namespace
}  // namespace velkora

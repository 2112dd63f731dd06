// velkora-debugger: the debugger side of the engine's debugger link.
//
// Creates the link's shared-memory area and semaphores, prints every
// message the engine sends (its log text while the game runs with debug
// mode 2, then "EXIT" when the engine ends) and can ask the running game
// for a debug skip through its debug server. The link objects are removed
// when the program ends.
//
//   velkora-debugger [--name BASE] [--size BYTES] [--timeout SECONDS]
//                    [--port PORT (--skip-label L | --skip-line N | --skip-index N)]
//
// --name: the objects' base name (default: VELKORA_DEBUG_LINK or
// "/Velkora_Debug"; the engine reads the same variable). The first line of
// output is "ready BASE" once the objects exist, so a script can start the
// game after it. Each message is printed as it came (the zero byte left
// out); "EXIT" ends the program with status 0, the timeout (default: none)
// with status 1. The skip is asked for once the first message arrived, by
// POSTing Lua to http://127.0.0.1:PORT/lua/; the answer is printed as
// "skip: " and the text the game answered (empty when it was accepted).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/process_communication.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

class CDebugger : public velkora::CProcessCommunication {
 public:
  CDebugger(const std::string& base, size_t size) : CProcessCommunication(kDebugger, base, size) {}
  bool sawExit = false;
  int messages = 0;

 protected:
  void onRequest(uint8_t* bytes, size_t* length, size_t) override {
    size_t n = *length;
    if (n > 0 && bytes[n - 1] == 0) --n;
    const std::string text(reinterpret_cast<const char*>(bytes), n);
    ++messages;
    if (text == "EXIT") sawExit = true;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
    // No reply: the engine takes no action on one.
    *length = 0;
  }
};

// A Lua string literal holding text.
std::string luaQuote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\" + std::to_string(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// One POST to the game's debug server on loopback; false when the server
// cannot be reached yet. *answer gets the response body.
bool postLua(uint16_t port, const std::string& function, const std::string& code, std::string* answer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  const std::string request = "POST /lua/" + function + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(code.size()) + "\r\n\r\n" + code;
  bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  std::string response;
  // The game answers from its next frame; ten seconds of silence is a game
  // that no longer runs.
  while (ok) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) {
      ok = false;
      break;
    }
    char piece[4096];
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    if (n <= 0) {
      ok = false;
      break;
    }
    response.append(piece, static_cast<size_t>(n));
    const size_t end = response.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const size_t at = response.find("Content-Length: ");
    const size_t length = at == std::string::npos || at > end ? 0 : std::strtoul(response.c_str() + at + 16, nullptr, 10);
    if (response.size() >= end + 4 + length) {
      *answer = response.substr(end + 4, length);
      break;
    }
  }
  ::close(fd);
  return ok;
}

int usage() {
  std::fprintf(stderr,
               "usage: velkora-debugger [--name BASE] [--size BYTES] [--timeout SECONDS]\n"
               "                        [--port PORT (--skip-label L | --skip-line N | --skip-index N)]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = velkora::CProcessCommunication::defaultBaseName();
  size_t size = 65536;
  long timeout = 0;
  long port = 0;
  std::string skip;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (option == "--name") {
      base = value.empty() || value[0] == '/' ? value : "/" + value;
    } else if (option == "--size") {
      size = std::strtoul(value.c_str(), nullptr, 10);
    } else if (option == "--timeout") {
      timeout = std::strtol(value.c_str(), nullptr, 10);
    } else if (option == "--port") {
      port = std::strtol(value.c_str(), nullptr, 10);
    } else if (option == "--skip-label") {
      skip = "label=" + luaQuote(value);
    } else if (option == "--skip-line" || option == "--skip-index") {
      skip = option.substr(7) + "=" + std::to_string(std::strtol(value.c_str(), nullptr, 10));
    } else {
      return usage();
    }
  }
  if (!skip.empty() && (port < 1 || port > 65535)) return usage();
  if (size < 8 || size > (64u << 20)) {
    std::fprintf(stderr, "velkora-debugger: --size must lie in 8..67108864\n");
    return 2;
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  CDebugger link(base, size);
  if (!link.usable()) {
    std::fprintf(stderr, "velkora-debugger: cannot create the link objects %s_map, %s_server, %s_client\n",
                 base.c_str(), base.c_str(), base.c_str());
    return 2;
  }
  std::printf("ready %s\n", base.c_str());
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  bool skipAsked = skip.empty();
  while (!g_stop && !link.sawExit) {
    if (timeout > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(timeout)) {
      std::fprintf(stderr, "velkora-debugger: no EXIT within %ld s\n", timeout);
      return 1;
    }
    link.serve(50);
    if (!skipAsked && link.messages > 0) {
      std::string answer;
      if (postLua(static_cast<uint16_t>(port), "velkoraDebuggerSkip",
                  "function velkoraDebuggerSkip(e) e:debugSkip{" + skip + "} end", &answer)) {
        skipAsked = true;
        std::printf("skip: %s\n", answer.c_str());
        std::fflush(stdout);
      }
    }
  }
  return link.sawExit ? 0 : 1;
}

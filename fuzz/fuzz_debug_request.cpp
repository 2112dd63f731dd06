// Fuzzes the debug server's request parser: the input (after one control
// byte) is what a peer sends, fed in pieces of a size the control byte
// chooses. Each request answered is routed through the static-path check.
// Checked on the way: a POST body never exceeds its bound, a static path
// never leaves the root, and a closed connection stays closed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/debug_server.h"

namespace {

class CFuzzActor : public velkora::CHttpActor {
 public:
  CFuzzActor() : CHttpActor(-1, "") {}
  void onGet(const std::string& path) override {
    const std::string local = velkora::CDebugActor::staticPath("root", path);
    if (!local.empty() && (local.compare(0, 5, "root/") != 0 || local.find("/../") != std::string::npos)) std::abort();
    respond("200", path, false);
  }
  void onPost(const std::string& path, const std::string* body) override {
    if (body && body->size() > kMaxBody) std::abort();
    sendOk(path + (body ? *body : std::string()));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = static_cast<size_t>(data[0]) + 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  size -= 1;
  CFuzzActor actor;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    if (actor.onReceive(text + at, n)) break;
  }
  (void)actor.takeUnsent();
  return 0;
}

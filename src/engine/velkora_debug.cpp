// The debug HTTP server's view of the engine, and the debug tag.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "display/velkora_layer.h"
#include "encoding/charset.h"
#include "engine/debug_server_link.h"
#include "engine/velkora.h"
#include "file/velkora_pack_file.h"
#include "lua/lua_state.h"
#include "net/debug_server.h"
#include "net/process_communication.h"
#include "platform/fs.h"
#include "render/stage.h"
#include "render/surface_manager.h"
#include "script/parsed_script.h"
#include "text/glyph_cache.h"

namespace velkora {
namespace {

// The canonical form of an existing path, or "" when it has none.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The newest log lines of each engine with a debug server, numbered, for
// the inspector page.
struct SLogRing {
  static constexpr size_t kLines = 500;
  uint64_t last = 0;
  std::deque<std::string> lines;  // the newest is number last
};

std::map<const CVelkora*, SLogRing>& logRings() {
  static std::map<const CVelkora*, SLogRing> all;
  return all;
}

class CVelkoraDebugTarget : public IDebugTarget {
 public:
  CVelkoraDebugTarget(CVelkora& engine, std::string root) : engine_(engine), root_(std::move(root)) {}

  std::map<std::string, std::string> variables() override {
    std::map<std::string, std::string> all;
    for (const auto& entry : engine_.variables().entries()) all[entry.first] = entry.second.asString();
    return all;
  }

  bool variable(const std::string& name, std::string* value) override {
    const CVariant* found = engine_.variables().find(name);
    if (!found) return false;
    *value = found->asString();
    return true;
  }

  std::vector<std::pair<std::string, int>> trace() override {
    std::vector<std::pair<std::string, int>> lines;
    lines.emplace_back(engine_.caret().file, lineAt(engine_.caret()));
    const auto& stack = engine_.callStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) lines.emplace_back(it->file, lineAt(*it));
    return lines;
  }

  std::string memoryReport() override {
    std::string text;
    const auto& manager = engine_.stage().surfacesPtr();
    for (const auto& map : {manager->boundMap(), manager->cacheMap()}) {
      const std::map<std::string, std::shared_ptr<ISurface>> sorted(map.begin(), map.end());
      size_t sum = 0;
      for (const auto& entry : sorted) {
        const size_t bytes = entry.second ? entry.second->sizeInBytes() : 0;
        text += entry.first + "," + std::to_string(bytes) + ",";
        sum += bytes;
      }
      text += std::to_string(sum) + "\n";
    }
    text += std::to_string(fontCachePageBytes()) + "\n";
    return text;
  }

  void dumpFontCache() override { velkora::dumpFontCache("_font_cache/"); }

  std::string runLua(const std::string& code, const std::string& function) override {
    CLua& lua = engine_.lua();
    if (!lua.runCode(code)) {
      lua.setLastError("");
      if (!function.empty()) lua.callFunction(function, {});
    }
    return lua.lastError();
  }

  bool readFile(const std::string& path, std::string* content) override {
    // A file on disk must lie inside the root once symbolic links are
    // followed; files in pack archives have no links.
    const std::string onDisk = platform::resolvePathCase(path);
    if (platform::pathExists(onDisk)) {
      const std::string root = realPath(root_.empty() ? std::string(".") : root_);
      const std::string file = realPath(onDisk);
      if (root.empty() || file.size() <= root.size() || file.compare(0, root.size(), root) != 0 ||
          (root != "/" && file[root.size()] != '/')) {
        return false;
      }
    }
    CVelkoraPackFile file;
    if (file.open(path)) return false;
    char piece[65536];
    size_t n;
    while ((n = file.read(piece, sizeof piece)) > 0) content->append(piece, n);
    return true;
  }

  int charset() override { return engineCharset(); }

  std::string layerTree() override {
    std::string text;
    listLayers(*engine_.stage().root(), 0, text);
    return text;
  }

  std::string logSince(uint64_t after) override {
    const auto found = logRings().find(&engine_);
    if (found == logRings().end()) return "0\n";
    const SLogRing& ring = found->second;
    std::string text = std::to_string(ring.last) + "\n";
    const uint64_t first = ring.last - ring.lines.size() + 1;
    for (uint64_t n = std::max(after + 1, first); n <= ring.last; ++n) {
      text += CDebugActor::escapeValue(ring.lines[static_cast<size_t>(n - first)], engineCharset()) + "\n";
    }
    return text;
  }

 private:
  // One line a shown layer: its name indented by depth, position, size,
  // opacity and visibility; then its children.
  static void listLayers(const CLayerSet& set, int depth, std::string& text) {
    for (const auto& child : set.foreChildren()) {
      const ILayer& layer = *child.second;
      char line[256];
      std::snprintf(line, sizeof line, " left=%g top=%g width=%g height=%g alpha=%g visible=%d\n",
                    static_cast<double>(layer.getLeft()), static_cast<double>(layer.getTop()),
                    static_cast<double>(layer.getWidth()), static_cast<double>(layer.getHeight()),
                    static_cast<double>(layer.getAlpha()), layer.getVisible() ? 1 : 0);
      text += std::string(static_cast<size_t>(depth) * 2, ' ') + child.first + line;
      if (const auto* group = dynamic_cast<const CLayerSet*>(child.second.get())) {
        if (depth < 64) listLayers(*group, depth + 1, text);
      }
    }
  }

  int lineAt(const CCaret& caret) {
    if (caret.file.empty()) return 0;
    const auto script = engine_.loadScript(caret.file);
    if (!script || caret.index < 0 || static_cast<size_t>(caret.index) >= script->blocks.size()) return 0;
    return std::abs(script->blocks[static_cast<size_t>(caret.index)].line());
  }

  CVelkora& engine_;
  std::string root_;
};

// One server per engine, engine thread only.
std::map<const CVelkora*, std::unique_ptr<CServerSocket>>& servers() {
  static std::map<const CVelkora*, std::unique_ptr<CServerSocket>> all;
  return all;
}

// The debugger link of each engine: made once by the debug tag, kept for
// the engine's life.
std::map<const CVelkora*, std::unique_ptr<CProcessCommunication>>& links() {
  static std::map<const CVelkora*, std::unique_ptr<CProcessCommunication>> all;
  return all;
}

// The file of each engine's debug skip.
std::map<const CVelkora*, std::string>& skipFiles() {
  static std::map<const CVelkora*, std::string> all;
  return all;
}

}  // namespace

void startDebugServer(CVelkora& engine, uint16_t port, const std::string& root) {
  auto& slot = servers()[&engine];
  // The previous server closes its listener and connections first, so that
  // the new one can take the same port.
  slot.reset();
  auto factory = std::make_shared<CDebugActorFactory>(std::make_shared<CVelkoraDebugTarget>(engine, root), root);
  // The inspector's log: every line that passes the level test and that the
  // game's Lua log filter (which keeps its place in front) lets through.
  logRings()[&engine];
  CVelkora* owner = &engine;
  engine.logger().setFilter([owner](const std::string& line) {
    if (owner->lua().filterLogLine(line)) return true;
    const auto found = logRings().find(owner);
    if (found == logRings().end()) return false;
    SLogRing& ring = found->second;
    ring.lines.push_back(line);
    ++ring.last;
    if (ring.lines.size() > SLogRing::kLines) ring.lines.pop_front();
    return false;
  });
  slot = std::make_unique<CServerSocket>(std::move(factory), port);
}

void pollDebugServer(CVelkora& engine) {
  auto& all = servers();
  if (all.empty()) return;
  const auto found = all.find(&engine);
  if (found != all.end()) found->second->poll();
}

void stopDebugServer(CVelkora& engine) {
  servers().erase(&engine);
  logRings().erase(&engine);
}

void pollDebuggerLink(CVelkora& engine) {
  auto& all = links();
  if (all.empty() || engine.logger().debugMode() != 2) return;
  const auto found = all.find(&engine);
  if (found == all.end()) return;
  const std::string text = engine.logger().takeDebuggerText();
  if (!text.empty()) found->second->sendText(text);
  found->second->poll();
}

void closeDebuggerLink(CVelkora& engine) {
  skipFiles().erase(&engine);
  auto& all = links();
  const auto found = all.find(&engine);
  if (found == all.end()) return;
  // The debugger learns that the game ended only from "EXIT": it goes out
  // after what the debugger still has to take, which it gets a second for.
  const std::string text = engine.logger().takeDebuggerText();
  if (engine.logger().debugMode() == 2 && !text.empty()) found->second->sendText(text);
  found->second->flush(1000);
  found->second->sendText("EXIT");
  all.erase(found);
}

void setDebugSkipFile(const CVelkora& engine, const std::string& file) { skipFiles()[&engine] = file; }

const std::string& debugSkipFile(const CVelkora& engine) {
  static const std::string none;
  const auto found = skipFiles().find(&engine);
  return found == skipFiles().end() ? none : found->second;
}

bool debugSkipReached(const CCaret& caret, const std::deque<CCaret>& callStack, const std::string& file,
                      int32_t target) {
  // The waiting block (or the call that leads to it) lies one before the
  // next index.
  if (caret.file == file) return caret.index > target;
  for (auto it = callStack.rbegin(); it != callStack.rend(); ++it) {
    if (it->file == file) return it->index > target;
  }
  return false;
}

void CVelkora::tagDebug(const CScriptBlock& b, bool) {
  if (b.has("mode")) log_.setDebug(b.getInt("mode"), log_.debugLevel());
  if (b.has("level")) log_.setDebug(log_.debugMode(), b.getInt("level"));
  if (log_.debugMode() == 2 && !links().count(this)) {
    links()[this] = std::make_unique<CProcessCommunication>(CProcessCommunication::kEngine,
                                                            CProcessCommunication::defaultBaseName());
  }
  if (!b.has("server")) return;
  // The port is taken as a 16-bit number; outside 1024..49151 the running
  // server (if any) stays.
  const auto port = static_cast<uint16_t>(b.getInt("server"));
  if (port < 1024 || port > 49151) return;
  startDebugServer(*this, port, b.get("server_root"));
}

}  // namespace velkora

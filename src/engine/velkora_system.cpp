// System tags: Lua, native libraries, debugging, the window caption, the
// shell, file operations and the var tag.
#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/boot.h"
#include "app/dynamic_variables.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/velkora.h"
#include "file/file_helpers.h"
#include "file/os_path.h"
#include "file/pack_file.h"
#include "file/velkora_pack_file.h"
#include "input/input_tags.h"
#include "lua/lua_state.h"
#include "platform/atomic_file.h"
#include "platform/native_library.h"
#include "platform/process.h"

namespace velkora {

namespace {

constexpr size_t kCopyPiece = 1048576;

// The %XX escapes of a URL path decoded; false for a malformed escape or a
// zero byte.
bool percentDecode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      return false;
    }
    const char c = static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
    if (c == '\0') return false;
    out += c;
    i += 2;
  }
  return true;
}

// Whether a file: URL names an existing file inside the game folder (after
// resolving "..", "." and symbolic links).
bool fileUrlInGameFolder(const std::string& rest) {
  std::string path = rest;
  if (path.compare(0, 2, "//") == 0) {
    const size_t slash = path.find('/', 2);
    if (slash == std::string::npos) return false;
    const std::string host = path.substr(2, slash - 2);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return false;
    path = path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded;
  if (path.empty() || path[0] != '/' || !percentDecode(path, decoded)) return false;
  char resolved[PATH_MAX];
  char folder[PATH_MAX];
  const std::string game = CDynamicVariables::instance().getString(kGameDataPathOs);
  if (!realpath(decoded.c_str(), resolved) || game.empty() || !realpath(game.c_str(), folder)) return false;
  const std::string inside = std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/");
  return std::strncmp(resolved, inside.c_str(), inside.size()) == 0;
}

// What openbrowser hands to the desktop: an http, https or mailto URL, or a
// file: URL of a file inside the game folder. Anything else (option-like
// words, other schemes, bare paths, control characters) is refused, so text
// from a game can neither become an option of the opener nor open programs
// or files elsewhere on the machine.
bool browsableUrl(const std::string& url) {
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    scheme += static_cast<char>(std::tolower(c));
  }
  const std::string rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.compare(0, 2, "//") == 0 && rest[2] != '/';
  if (scheme == "mailto") return !rest.empty();
  if (scheme == "file") return fileUrlInGameFolder(rest);
  return false;
}

}  // namespace

void CVelkora::tagNothing(const CScriptBlock&, bool) {}

void CVelkora::tagLua(const CScriptBlock&, bool) {
  // The section's code ran when its file was loaded.
}

void CVelkora::tagCallLua(const CScriptBlock& b, bool) {
  const std::map<std::string, std::string> params(b.params().begin(), b.params().end());
  if (lua_->callFunction(b.get("function"), params)) tagMessage(1, b, charsetToUtf8(lua_->lastError(), engineCharset()));
}

void CVelkora::tagCallNative(const CScriptBlock& b, bool) {
  using Function = const char* (*)(const char*);
  using Delete = void (*)(const char*);
  std::string result;
  void* library = platform::loadNativeLibrary(b.get("module"));
  auto function = reinterpret_cast<Function>(platform::nativeSymbol(library, b.get("method").c_str()));
  auto release = reinterpret_cast<Delete>(platform::nativeSymbol(library, "Delete"));
  // Without Delete the returned string could not be freed: the call is not
  // made at all, so the library cannot leak on our behalf.
  if (function && release) {
    if (const char* returned = function(b.get("param").c_str())) {
      result = returned;
      release(returned);
    }
  }
  variables_.setString(b.get("result"), result);
}

void CVelkora::tagDebugPrint(const CScriptBlock& b, bool) {
  log(b.getInt("level"), "%s(%d): %s", caret_.file.c_str(), b.line(), b.get("data").c_str());
}

void CVelkora::tagDebugReload(const CScriptBlock& b, bool) { reloadScripts(b.get("dialog") != "0"); }

void CVelkora::tagCaption(const CScriptBlock& b, bool) {
  if (window_) window_->setTitle(charsetToUtf8(b.get("data"), engineCharset()));
}

void CVelkora::tagOpenBrowser(const CScriptBlock& b, bool) {
  const std::string url = charsetToUtf8(b.get("url"), engineCharset());
  if (!browsableUrl(url)) {
    tagMessage(1, b, "パラメータが不正です。");
    return;
  }
  platform::openWithDesktop(url);
}

void CVelkora::tagFile(const CScriptBlock& b, bool) {
  const std::string& command = b.get("command");
  if (command == "copy") {
    CVelkoraPackFile source;
    if (source.open(b.get("src"))) {
      tagMessage(1, b, "ファイルが見つかりません。");
      return;
    }
    // The copy goes to a temporary file beside dst that replaces it only
    // when every byte was written: a full disk or a kill never leaves half a
    // file, and a FIFO or device named as dst is refused, not waited on.
    const std::string target = toOsPath(b.get("dst"), engineCharset());
    makeParentFolders(target);
    platform::AtomicFile out;
    bool failed = out.open(target);
    std::vector<char> piece(kCopyPiece);
    size_t n;
    while (!failed && (n = source.read(piece.data(), piece.size())) > 0) failed = out.write(piece.data(), n);
    // A read error ends the loop like the end of the file does.
    if (!failed && source.tell() != source.size()) failed = true;
    if (failed || out.commit()) {
      log(2, "file copy: %s", out.error().c_str());
      tagMessage(1, b, "書き込み先ファイルが作成できません。");
    }
  } else if (command == "delete") {
    removeGameFile(b.get("target"));
  } else if (command == "clear_cache") {
    CPackFile::clearCaches();
  }
}

void CVelkora::tagVar(const CScriptBlock& b, bool) { varTag_->run(b); }

void CVelkora::tagKeyConfig(const CScriptBlock& b, bool) {
  runKeyConfigTag(*keys_, b, [&](const std::string& message) { tagMessage(1, b, message); });
}

void CVelkora::tagMouse(const CScriptBlock& b, bool) { runMouseTag(b, *input_, *cursor_, now_); }

}  // namespace velkora

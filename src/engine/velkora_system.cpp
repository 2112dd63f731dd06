// System tags: Lua, native libraries, debugging, the window caption, the
// shell, file operations and the var tag.
#include <cstdio>
#include <cstring>
#include <vector>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/velkora.h"
#include "file/file_helpers.h"
#include "file/pack_file.h"
#include "file/velkora_pack_file.h"
#include "input/input_tags.h"
#include "lua/lua_state.h"
#include "platform/native_library.h"
#include "platform/process.h"

namespace velkora {

namespace {

constexpr size_t kCopyPiece = 1048576;

}  // namespace

void CVelkora::tagNothing(const CScriptBlock&, bool) {}

void CVelkora::tagNotAvailable(const CScriptBlock& b, bool) {
  tagMessage(2, b, "このタグはまだ使用できません。");
}

void CVelkora::tagLua(const CScriptBlock&, bool) {
  // The section's code ran when its file was loaded.
}

void CVelkora::tagCallLua(const CScriptBlock& b, bool) {
  if (lua_->callFunction(b.get("function"), b.params())) tagMessage(1, b, charsetToUtf8(lua_->lastError(), engineCharset()));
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
  platform::openWithDesktop(charsetToUtf8(b.get("url"), engineCharset()));
}

void CVelkora::tagFile(const CScriptBlock& b, bool) {
  const std::string& command = b.get("command");
  if (command == "copy") {
    CVelkoraPackFile source;
    if (source.open(b.get("src"))) {
      tagMessage(1, b, "ファイルが見つかりません。");
      return;
    }
    FilePtr target(nullptr, &std::fclose);
    if (openForWriting(b.get("dst"), &target)) {
      tagMessage(1, b, "書き込み先ファイルが作成できません。");
      return;
    }
    std::vector<char> piece(kCopyPiece);
    size_t n;
    while ((n = source.read(piece.data(), piece.size())) > 0) {
      if (std::fwrite(piece.data(), 1, n, target.get()) != n) break;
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

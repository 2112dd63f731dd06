// The engine object's methods: the API that Lua code calls with the colon
// syntax (engine:var("x")).
//
// Every method checks its argument's type; a wrong argument is reported as
// a debug print at level 1 ("<method>の引数が不正です") and the method does
// nothing (returning nil where it returns a value).
#include <lua.hpp>

#include <map>
#include <optional>
#include <string>

#include "input/multi_touch.h"
#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "encoding/encoding_names.h"
#include "engine/debug_server_link.h"
#include "engine/velkora.h"
#include "file/game_file.h"
#include "file/velkora_pack_file.h"
#include "image/png.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "platform/clock.h"
#include "platform/native_library.h"
#include "platform/clipboard.h"
#include "platform/process.h"
#include "render/stage.h"
#include "render/surface_manager.h"
#include "text/glyph_cache.h"

namespace velkora {

namespace {

// The engine object is the first argument of every method; anything else
// (a call with "." instead of ":") raises a Lua error, which the engine's
// protected call reports.
CLua& self(lua_State* L) {
  // luaL_checkudata checks that argument 1 carries the engine metatable. The userdata holds only a
  // pointer to the CLua, so it takes two dereferences to reach the object.
  auto** box = static_cast<CLua**>(luaL_checkudata(L, 1, kEngineMetatable));
  return **box;
}

std::string toString(lua_State* L, int index) {
  size_t length = 0;
  // lua_tolstring also turns a number into a string. Passing the length keeps any zero bytes
  // inside the text. Any other type gives null, which becomes an empty string.
  const char* text = lua_tolstring(L, index, &length);
  return text ? std::string(text, length) : std::string();
}

// A text in the engine charset from a UTF-8 literal.
std::string engineText(const char* utf8) {
  // Messages are written as UTF-8 literals and converted only when the engine charset differs, so
  // log text is always in one charset.
  return engineCharset() == kCharsetUtf8 ? std::string(utf8) : utf8ToCharset(utf8, engineCharset());
}

// The engine's debug print: indentation, the calling chunk's location (unless
// raw), the text.
void debugPrint(lua_State* L, int level, const std::string& text, bool raw) {
  CVelkora& engine = self(L).engine();
  // The level is checked first, so a disabled level costs no stack walk and no string building.
  if (!engine.logger().enabled(level)) return;
  std::string location;
  if (!raw) {
    lua_Debug ar;
    location = "Lua: ";
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.source && ar.source[0] == '@') {
      location = std::string(ar.source + 1) + "(" + std::to_string(ar.currentline) + "): ";
    }
  }
  engine.logger().write(level, engine.indentation() + location + text);
}

// A failed call returns exactly one nil, whatever the method returns when it
// works, so select('#', ...) and "x == nil" tell failure the same way.
int failed(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

int argumentError(lua_State* L, const char* method) {
  // Both parts go through engineText, so the method name and the message suffix end up in the same
  // charset.
  debugPrint(L, 1, engineText(method) + engineText("の引数が不正です"), false);
  return failed(L);
}

// Reads table field `key` as a string; false when absent or not a string.
bool fieldString(lua_State* L, int table, const char* key, std::string& out) {
  lua_getfield(L, table, key);
  // The check uses the exact type, so a number field does not count as a string here, even though
  // toString would convert it. On failure out is left as it was, so callers set defaults
  // beforehand.
  const bool ok = lua_type(L, -1) == LUA_TSTRING;
  if (ok) out = toString(L, -1);
  lua_pop(L, 1);
  return ok;
}

bool fieldNumber(lua_State* L, int table, const char* key, lua_Number& out) {
  lua_getfield(L, table, key);
  const bool ok = lua_type(L, -1) == LUA_TNUMBER;
  // A numeric string such as "3" is rejected, because only a real number type passes.
  if (ok) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return ok;
}

void pushString(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

void pushParamTable(lua_State* L, const CScriptBlock::Params& params) {
  lua_createtable(L, 0, static_cast<int>(params.size()));
  for (const auto& param : params) {
    pushString(L, param.second);
    // The key goes through c_str, so it is cut at its first zero byte, while the value keeps its
    // full length.
    lua_setfield(L, -2, param.first.c_str());
  }
}

// A block from a tag name or a table ([1] name, other string keys params).
bool blockFromArgument(lua_State* L, CScriptBlock& block) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    block.setName(toString(L, 2));
  } else if (lua_type(L, 2) == LUA_TTABLE) {
    // lua_rawgeti reads index 1 without metamethods, so a proxy table cannot supply the name.
    lua_rawgeti(L, 2, 1);
    if (lua_type(L, -1) != LUA_TSTRING) {
      lua_pop(L, 1);
      return false;
    }
    block.setName(toString(L, -1));
    lua_pop(L, 1);
    // Gathered and sorted once: a table of many keys, set one by one, would
    // cost time quadratic in their number.
    CScriptBlock::Params::Entries entries;
    lua_pushnil(L);
    // Only string keys become parameters; the name at [1] and any other non-string keys are
    // skipped. For example, {"jump", storage="a.ks", target="*x"} gives the name "jump" and two
    // parameters.
    while (lua_next(L, 2) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING) entries.emplace_back(toString(L, -2), toString(L, -1));
      lua_pop(L, 1);
    }
    block.params().assign(entries, true);
  } else {
    return false;
  }
  // In debug mode the block says where in Lua it came from.
  CVelkora& engine = self(L).engine();
  lua_Debug ar;
  // The origin is recorded only when debug mode is nonzero and Lua reports a positive current line
  // for the caller.
  if (engine.logger().debugMode() != 0 && lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.source &&
      ar.currentline > 0) {
    block.setOriginFile(ar.source[0] == '@' ? std::string(ar.source + 1) : std::string(ar.short_src));
    block.setLine(-ar.currentline);
  }
  return true;
}

int apiInclude(lua_State* L) {
  // The chunk name is built from the argument, so it must be a string.
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "include");
  const std::string name = toString(L, 2);
  std::string code;
  // A true return from readGameFile is treated as the file being missing.
  if (readGameFile(name, code)) {
    debugPrint(L, 1, engineText("includeで対象のファイルが見つかりません"), false);
    return failed(L);
  }
  CLua& lua = self(L);
  // The chunk is named "@" plus the file name, so debugPrint and blockFromArgument report
  // locations inside the included file. A run error is logged, and include then returns nothing,
  // not nil.
  if (lua.runChunk(code, "@" + name)) debugPrint(L, 1, lua.lastError(), false);
  return 0;
}

int apiDebug(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    // A bare string is always printed at level 0 with its location.
    debugPrint(L, 0, toString(L, 2), false);
    return 0;
  }
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "debug");
  lua_Number level = 0;
  // An absent level stays 0, an absent data stays empty, and an absent raw reads as false, because
  // lua_toboolean gives false for nil.
  fieldNumber(L, 2, "level", level);
  std::string data;
  fieldString(L, 2, "data", data);
  lua_getfield(L, 2, "raw");
  const bool raw = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  debugPrint(L, static_cast<int>(level), data, raw);
  return 0;
}

int apiDebugSkip(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "debugSkip");
  CVelkora& engine = self(L).engine();
  // This is the script of the current caret's file and may be null; then only an index target can
  // succeed.
  auto script = engine.loadScript(engine.caret().file);
  lua_Number number = 0;
  std::string label;
  int32_t target = -1;
  // The first key present wins, in the order index, line, label. If a line is given and a script
  // exists but no block has that line, the label is not tried. An index is taken as given.
  if (fieldNumber(L, 2, "index", number)) {
    target = static_cast<int32_t>(number);
  } else if (fieldNumber(L, 2, "line", number) && script) {
    for (size_t i = 0; i < script->blocks.size(); ++i) {
      // The first block whose line equals the number is the target.
      if (script->blocks[i].line() == static_cast<int32_t>(number)) {
        target = static_cast<int32_t>(i);
        break;
      }
    }
  } else if (fieldString(L, 2, "label", label) && script) {
    auto it = script->labels.find(label);
    if (it != script->labels.end()) target = it->second;
  }
  // A target of -1 means no key matched.
  if (target < 0) {
    debugPrint(L, 1,
               engineText("debugSkipのターゲットを見つけられませんでした。lineパラメータまたはlabelパラメータを確認し"
                          "てください"),
               false);
    return failed(L);
  }
  // The skip is bound to the caret's file, then given its block index.
  setDebugSkipFile(engine, engine.caret().file);
  engine.setDebugSkipTarget(target);
  return 0;
}

int apiSetHttpResponse(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "setHttpResponse");
  self(L).setLastError(toString(L, 2));
  return 0;
}

int apiNow(lua_State* L) {
  lua_pushnumber(L, platform::clockMs());
  return 1;
}

int apiRandom(lua_State* L) {
  lua_pushnumber(L, self(L).engine().random().next());
  return 1;
}

int apiConvertEncoding(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "convertEncoding");
  std::string from, to, source;
  fieldString(L, 2, "from", from);
  fieldString(L, 2, "source", source);
  const bool hasTo = fieldString(L, 2, "to", to);
  // A missing or unknown "to" is an argument error, but a missing "from" is not.
  const int toCode = encodingCodeForScriptName(to);
  if (!hasTo || toCode == kEncodingUnknown) return argumentError(L, "convertEncoding");
  int fromCode = encodingCodeForScriptName(from);
  // When "from" is absent or unknown, the source encoding is detected from the text itself before
  // translating.
  if (fromCode == kEncodingUnknown) fromCode = detectEncoding(source, 8192);
  pushString(L, translate(source, fromCode, toCode));
  return 1;
}

int apiFile(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "file");
  std::string content;
  // As in include, a true return means the file was not found, and the result is a single nil.
  if (readGameFile(toString(L, 2), content)) {
    debugPrint(L, 1, engineText("指定されたファイルが見つかりません"), false);
    return failed(L);
  }
  pushString(L, content);
  return 1;
}

int apiIsFileExists(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "isFileExists");
  CVelkoraPackFile file;
  // A false return from open is taken as success, so the pushed value is true when the pack file
  // layer opened the name.
  lua_pushboolean(L, !file.open(toString(L, 2)));
  return 1;
}

int apiSetMagicPath(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "setMagicPath");
  // Both elements are pushed before the check, so every path must pop two values; they sit at -2
  // and -1.
  lua_rawgeti(L, 2, 1);
  lua_rawgeti(L, 2, 2);
  if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING) {
    lua_pop(L, 2);
    return argumentError(L, "setMagicPath");
  }
  setMagicPath(toString(L, -2), toString(L, -1));
  lua_pop(L, 2);
  return 0;
}

int apiTag(lua_State* L) {
  CScriptBlock block;
  if (!blockFromArgument(L, block)) return argumentError(L, "tag");
  // The block runs now, inside this Lua call, through the engine's tag execution.
  self(L).engine().executeTag(std::move(block), false);
  return 0;
}

int apiEnqueueTag(lua_State* L) {
  CScriptBlock block;
  if (!blockFromArgument(L, block)) return argumentError(L, "tag");
  // The block is handed to the engine's queue instead of being run within this call.
  self(L).engine().enqueueTag(std::move(block));
  return 0;
}

int apiVar(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "var");
  // The value comes from the engine's variables in string form and is always returned as a string.
  pushString(L, self(L).engine().variables().asString(toString(L, 2)));
  return 1;
}

// Stores the argument in the registry slot ref (replacing the old one).
int setFilter(lua_State* L, int type, int& ref, const char* method) {
  if (lua_type(L, 2) != type) return argumentError(L, method);
  // The old reference is released before the new one is taken, so replacing a filter does not hold
  // the old value in the registry. luaL_unref ignores LUA_NOREF, so the first call is harmless.
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  lua_pushvalue(L, 2);
  // luaL_ref pops the copy pushed above and returns the new slot, which is written back into the
  // CLua's field.
  ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

// The tag filter must be a table of functions by tag name, while the event and log filters must be
// functions; callFilter and filterLogLine read them in those shapes.
int apiSetTagFilter(lua_State* L) { return setFilter(L, LUA_TTABLE, self(L).tagFilterRef(), "setTagFilter"); }
int apiSetEventFilter(lua_State* L) { return setFilter(L, LUA_TFUNCTION, self(L).eventFilterRef(), "setEventFilter"); }
int apiSetLogFilter(lua_State* L) { return setFilter(L, LUA_TFUNCTION, self(L).logFilterRef(), "setLogFilter"); }

int apiGetScriptStatus(lua_State* L) {
  lua_pushnumber(L, self(L).engine().status());
  return 1;
}

int apiSetScriptStatus(lua_State* L) {
  if (lua_type(L, 2) != LUA_TNUMBER) return argumentError(L, "setScriptStatus");
  // The number is converted with lua_tointeger and passed to setStatusRaw without further checks
  // here.
  self(L).engine().setStatusRaw(static_cast<int>(lua_tointeger(L, 2)));
  return 0;
}

int apiGetScriptWaitReason(lua_State* L) {
  const CCaret& caret = self(L).engine().caret();
  lua_newtable(L);
  // Each field is present only while the caret waits on that thing, so an empty table means no
  // wait. A targetTime of 0 counts as no timed wait.
  if (caret.targetTime != 0) {
    lua_pushnumber(L, caret.targetTime);
    lua_setfield(L, -2, "time");
  }
  if (caret.waitTextShown) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "textTween");
  }
  if (caret.waitTextSecond) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "textClearTween");
  }
  if (caret.waitSound) {
    pushString(L, caret.seId);
    lua_setfield(L, -2, "sound");
  }
  if (caret.waitVideo) {
    pushString(L, caret.videoName);
    lua_setfield(L, -2, "video");
  }
  return 1;
}

void pushCaret(lua_State* L, const CCaret& caret) {
  lua_createtable(L, 0, 3);
  pushString(L, caret.file);
  lua_setfield(L, -2, "file");
  lua_pushnumber(L, caret.index);
  lua_setfield(L, -2, "index");
  // The pending Lua calls form an array from 1 in caret order, each as {handler = name, parameter
  // = table}.
  lua_createtable(L, static_cast<int>(caret.luaCalls.size()), 0);
  int i = 1;
  for (const CPendingLuaCall& call : caret.luaCalls) {
    lua_createtable(L, 0, 2);
    pushString(L, call.function);
    lua_setfield(L, -2, "handler");
    pushParamTable(L, call.params);
    lua_setfield(L, -2, "parameter");
    lua_rawseti(L, -2, i++);
  }
  lua_setfield(L, -2, "reservedCommands");
}

int apiGetScriptStack(lua_State* L) {
  CVelkora& engine = self(L).engine();
  // One slot more than the call stack, because the current caret is appended last: with two saved
  // frames the table has three entries and the current position is at [3].
  lua_createtable(L, static_cast<int>(engine.callStack().size() + 1), 0);
  int i = 1;
  for (const CCaret& frame : engine.callStack()) {
    pushCaret(L, frame);
    lua_rawseti(L, -2, i++);
  }
  pushCaret(L, engine.caret());
  lua_rawseti(L, -2, i);
  return 1;
}

int apiSetScriptStack(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "setScriptStack");
  std::string file;
  lua_Number index = 0;
  // Both fields are required; a missing one leaves the caret unchanged.
  if (!fieldString(L, 2, "file", file) || !fieldNumber(L, 2, "index", index)) {
    return argumentError(L, "setScriptStack");
  }
  CCaret& caret = self(L).engine().caret();
  // Only the current caret moves; the saved call stack frames are left as they are.
  caret.file = file;
  caret.index = static_cast<int32_t>(index);
  return 0;
}

int apiGetScriptBlock(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "getScriptBlock");
  std::string file;
  lua_Number index = 0;
  if (!fieldString(L, 2, "file", file) || !fieldNumber(L, 2, "index", index)) {
    return argumentError(L, "getScriptBlock");
  }
  auto script = self(L).engine().loadScript(file);
  // The index is converted to int64 before the range check, so a negative or huge number is
  // rejected instead of wrapping as a size_t. For example, index -1 fails i < 0.
  const auto i = static_cast<int64_t>(index);
  if (!script || i < 0 || i >= static_cast<int64_t>(script->blocks.size())) {
    debugPrint(L, 1, engineText("getScriptBlockの引数が不正です。指定されたブロックは見つかりません"), false);
    return failed(L);
  }
  const CScriptBlock& block = script->blocks[static_cast<size_t>(i)];
  lua_createtable(L, 0, 3);
  pushString(L, block.name());
  lua_setfield(L, -2, "command");
  lua_pushnumber(L, block.line());
  lua_setfield(L, -2, "line");
  pushParamTable(L, block.params());
  lua_setfield(L, -2, "parameter");
  return 1;
}

int apiSetEventHandler(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "setEventHandler");
  // The map is built once. onClickWait and onClickWaitIn both name the click-wait-in handler.
  static const std::map<std::string, CVelkora::LuaHandler> kNames = {
      {"onEnterFrame", CVelkora::kOnEnterFrame},     {"onClickWait", CVelkora::kOnClickWaitIn},
      {"onClickWaitIn", CVelkora::kOnClickWaitIn},   {"onClickWaitOut", CVelkora::kOnClickWaitOut},
      {"onSave", CVelkora::kOnSave},                 {"onLoad", CVelkora::kOnLoad},
      {"onDebugSkipOut", CVelkora::kOnDebugSkipOut},
  };
  CVelkora& engine = self(L).engine();
  lua_pushnil(L);
  while (lua_next(L, 2) != 0) {
    // Handlers are given by function name as strings, not as function values. Pairs whose key or
    // value is not a string, or whose key is unknown, are skipped without a message.
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
      auto it = kNames.find(toString(L, -2));
      if (it != kNames.end()) engine.setLuaHandler(it->second, toString(L, -1));
    }
    lua_pop(L, 1);
  }
  return 0;
}

// The surface functions: image files loaded ahead of use and kept bound in
// the stage's surface manager.
int apiBindSurface(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "bindSurface");
  // The file is loaded at once and kept bound in the stage's surface manager until unbindSurface.
  bindSurface(self(L).engine().stage().surfaces(), toString(L, 2));
  return 0;
}

int apiBindSurfaceAsync(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "bindSurfaceAsync");
  // Only queued here; isLoadingSurface reports when the queue is still busy.
  bindSurfaceAsync(self(L).engine().stage().surfaces(), toString(L, 2));
  return 0;
}

int apiUnbindSurface(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "unbindSurface");
  unbindSurface(self(L).engine().stage().surfaces(), toString(L, 2));
  return 0;
}

int apiIsLoadingSurface(lua_State* L) {
  lua_pushboolean(L, isLoadingSurface(self(L).engine().stage().surfaces()));
  return 1;
}

int apiClearSurfaceLoadQueue(lua_State* L) {
  clearSurfaceLoadQueue(self(L).engine().stage().surfaces());
  return 0;
}

int apiLoadPngComments(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "loadPngComments");
  CVelkoraPackFileFactory files;
  CPng::Comments comments;
  // Both failures print their own message and return nil; only Ok goes on to build the table.
  switch (loadPngComments(files, toString(L, 2), comments)) {
    case PngCommentsResult::FileNotFound:
      debugPrint(L, 1, engineText(kLoadPngCommentsNotFound), false);
      return failed(L);
    case PngCommentsResult::ReadFailed:
      debugPrint(L, 1, engineText(kLoadPngCommentsReadFailed), false);
      return failed(L);
    case PngCommentsResult::Ok:
      break;
  }
  // Keywords become the table's keys and their texts its values, so a repeated keyword keeps only
  // the last text pushed.
  lua_createtable(L, 0, static_cast<int>(comments.size()));
  for (const auto& comment : comments) {
    pushString(L, comment.first);
    pushString(L, comment.second);
    lua_rawset(L, -3);
  }
  return 1;
}

// Glyphs made in an earlier run (the debug server's dump folder) are put
// back into the glyph cache.
int apiRestoreFontCache(lua_State* L) {
  // A bad argument prints its own message here instead of the generic argumentError text.
  if (lua_type(L, 2) != LUA_TSTRING) {
    debugPrint(L, 1, engineText(kLoadFontCacheBadArgument), false);
    return failed(L);
  }
  CVelkoraPackFileFactory files;
  // The folder name and the stage renderer are passed to loadFontCache together with a pack file
  // factory.
  loadFontCache(toString(L, 2), self(L).engine().stage().renderer(), files);
  return 0;
}

int apiCallShellExecute(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "callShellExecute");
  std::string file, option;
  // "file" is required; "option" defaults to empty and "block" to false.
  if (!fieldString(L, 2, "file", file)) return argumentError(L, "callShellExecute");
  fieldString(L, 2, "option", option);
  lua_getfield(L, 2, "block");
  const bool block = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  // Lua strings are in the engine charset, so both are converted to UTF-8 before they reach the
  // platform call.
  platform::shellExecute(charsetToUtf8(file, engineCharset()), charsetToUtf8(option, engineCharset()), block);
  return 0;
}

int apiWriteClipboard(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return argumentError(L, "writeClipboard");
  // As with shell execution, the text is converted from the engine charset to UTF-8 for the
  // clipboard.
  platform::setClipboardText(charsetToUtf8(toString(L, 2), engineCharset()));
  return 0;
}

// isPush, isDown, isDownEdge, isUpEdge, isDecide: a key code in, a boolean out.
template <bool (CVelkoraInput::*Query)(int32_t)>
int keyQuery(lua_State* L, const char* method) {
  // One template serves all five key queries through a member pointer. The key code is read with
  // lua_tointeger and narrowed to int32_t.
  if (lua_type(L, 2) != LUA_TNUMBER) return argumentError(L, method);
  CVelkoraInput& input = self(L).engine().input();
  lua_pushboolean(L, (input.*Query)(static_cast<int32_t>(lua_tointeger(L, 2))));
  return 1;
}
int apiIsPush(lua_State* L) { return keyQuery<&CVelkoraInput::isPush>(L, "isPush"); }
int apiIsDown(lua_State* L) { return keyQuery<&CVelkoraInput::isDown>(L, "isDown"); }
int apiIsDownEdge(lua_State* L) { return keyQuery<&CVelkoraInput::isDownEdge>(L, "isDownEdge"); }
int apiIsUpEdge(lua_State* L) { return keyQuery<&CVelkoraInput::isUpEdge>(L, "isUpEdge"); }
int apiIsDecide(lua_State* L) { return keyQuery<&CVelkoraInput::isDecide>(L, "isDecide"); }

int apiGetMousePoint(lua_State* L) {
  // The pointer position is returned as a fresh {x, y} table on each call.
  const auto point = self(L).engine().input().getPoint();
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, point.x);
  lua_setfield(L, -2, "x");
  lua_pushnumber(L, point.y);
  lua_setfield(L, -2, "y");
  return 1;
}

int apiGetTouchCount(lua_State* L) {
  lua_pushinteger(L, self(L).engine().touch().getTouchCount());
  return 1;
}

// {[id] = {x = X, y = Y}, ...} for every finger down.
int apiGetTouchPoint(lua_State* L) {
  // The touch map is copied, so the returned table is one snapshot of the fingers down.
  const CMultiTouchBase::TouchMap touches = self(L).engine().touch().getTouches();
  lua_createtable(L, 0, static_cast<int>(touches.size()));
  for (const auto& entry : touches) {
    // Finger ids become integer keys, so the table is keyed by id and is not a sequence; read it
    // with pairs, not ipairs.
    lua_pushinteger(L, entry.first);
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, entry.second.point.x);
    lua_setfield(L, -2, "x");
    lua_pushinteger(L, entry.second.point.y);
    lua_setfield(L, -2, "y");
    // The id key is at -3 after the point table is built; lua_settable pops both and stores the
    // entry.
    lua_settable(L, -3);
  }
  return 1;
}

int apiSetUseMultiTouch(lua_State* L) {
  if (lua_type(L, 2) != LUA_TNUMBER) return argumentError(L, "setUseMultiTouch");
  // The count is passed through unchanged, including negative values.
  self(L).engine().touch().setMaxTouches(static_cast<int>(lua_tointeger(L, 2)));
  return 0;
}

int apiSetUseTouchHold(lua_State* L) {
  // The type is checked exactly, so 1 or nil are rejected; only true or false are accepted.
  if (lua_type(L, 2) != LUA_TBOOLEAN) return argumentError(L, "setUseTouchHold");
  self(L).engine().touch().setUseHold(lua_toboolean(L, 2) != 0);
  return 0;
}

int apiSetFlickSensitivity(lua_State* L) {
  if (lua_type(L, 2) != LUA_TNUMBER) return argumentError(L, "setFlickSensitivity");
  self(L).engine().touch().setFlickSensitivity(static_cast<int>(lua_tointeger(L, 2)));
  return 0;
}

int apiOverrideKey(lua_State* L) {
  if (lua_type(L, 2) != LUA_TTABLE) return argumentError(L, "overrideKey");
  lua_Number number = 0;
  std::optional<int32_t> key, status;
  // Both fields are optional, and an absent one is passed as an empty optional. A true return from
  // overrideKey is reported as an argument error.
  if (fieldNumber(L, 2, "key", number)) key = static_cast<int32_t>(number);
  if (fieldNumber(L, 2, "status", number)) status = static_cast<int32_t>(number);
  if (self(L).engine().input().overrideKey(key, status)) return argumentError(L, "overrideKey");
  return 0;
}

int apiDumpMemoryStatus(lua_State* L) {
  // On this platform it only prints a notice at level 2 and returns nothing.
  debugPrint(L, 2, engineText("dumpMemoryStatusはVitaのみをサポートします"), false);
  return 0;
}

}  // namespace

const std::vector<CLuaApiMethod>& engineApiMethods() {
  // The table is a function-local static built on first use. Its order is the registration order,
  // and the three text columns only document each call.
  static const std::vector<CLuaApiMethod> kMethods = {
      {"include", apiInclude, "include(file)", "",
       "run a Lua file of the game"},
      {"debug", apiDebug, "debug(text) / debug{level=, data=, raw=}", "",
       "write to the debug log (raw: without the location)"},
      {"debugSkip", apiDebugSkip, "debugSkip{index= | line= | label=}", "",
       "skip quickly to a block, line or label of the current file"},
      {"setHttpResponse", apiSetHttpResponse, "setHttpResponse(text)", "",
       "set the last error text (the reply of a script HTTP handler)"},
      {"now", apiNow, "now()", "number",
       "the engine clock in milliseconds"},
      {"random", apiRandom, "random()", "number",
       "the next number of the engine's random generator"},
      {"convertEncoding", apiConvertEncoding, "convertEncoding{from=, to=, source=}", "string",
       "convert text between encodings (from absent or unknown: detected)"},
      {"file", apiFile, "file(name)", "string",
       "the whole content of a game file (nil when missing)"},
      {"isFileExists", apiIsFileExists, "isFileExists(name)", "boolean",
       "whether the game file layer finds the file"},
      {"setMagicPath", apiSetMagicPath, "setMagicPath{name, path}", "",
       "map \":name\\...\" to a folder or archive (an empty path removes it)"},
      {"tag", apiTag, "tag(name) / tag{name, param=value, ...}", "",
       "run a tag now"},
      {"enqueueTag", apiEnqueueTag, "enqueueTag(name) / enqueueTag{name, param=value, ...}", "",
       "run a tag before the next script block"},
      {"var", apiVar, "var(name)", "string",
       "the value of a variable"},
      {"setTagFilter", apiSetTagFilter, "setTagFilter(table)", "",
       "filter every tag before it runs"},
      {"setEventFilter", apiSetEventFilter, "setEventFilter(function)", "",
       "filter every event before it fires"},
      {"setLogFilter", apiSetLogFilter, "setLogFilter(function)", "",
       "filter every log line"},
      {"getScriptStatus", apiGetScriptStatus, "getScriptStatus()", "number",
       "the script state (0 RUN, 1 CLICK_WAIT, ... 14 EXIT)"},
      {"setScriptStatus", apiSetScriptStatus, "setScriptStatus(status)", "",
       "set the script state directly"},
      {"getScriptWaitReason", apiGetScriptWaitReason, "getScriptWaitReason()", "table",
       "what the script waits for (time, textTween, sound, video ...)"},
      {"getScriptStack", apiGetScriptStack, "getScriptStack()", "table",
       "the call stack, the current position last"},
      {"setScriptStack", apiSetScriptStack, "setScriptStack{file=, index=}", "",
       "move the current position"},
      {"getScriptBlock", apiGetScriptBlock, "getScriptBlock{file=, index=}", "table",
       "a parsed block: command, line, parameter"},
      {"setEventHandler", apiSetEventHandler, "setEventHandler{onEnterFrame=, onClickWaitIn=, onClickWaitOut=, onSave=, onLoad=, onDebugSkipOut=}", "",
       "name the Lua functions called on engine events"},
      {"bindSurface", apiBindSurface, "bindSurface(file)", "",
       "load an image now and keep it loaded"},
      {"bindSurfaceAsync", apiBindSurfaceAsync, "bindSurfaceAsync(file)", "",
       "load an image in the background and keep it loaded"},
      {"unbindSurface", apiUnbindSurface, "unbindSurface(file)", "",
       "release an image kept by bindSurface"},
      {"isLoadingSurface", apiIsLoadingSurface, "isLoadingSurface()", "boolean",
       "whether background image loads are pending"},
      {"clearSurfaceLoadQueue", apiClearSurfaceLoadQueue, "clearSurfaceLoadQueue()", "",
       "drop pending background image loads"},
      {"loadPngComments", apiLoadPngComments, "loadPngComments(file)", "table",
       "the tEXt comments of a PNG file, keyword to text"},
      {"restoreFontCache", apiRestoreFontCache, "restoreFontCache(folder)", "",
       "put glyph images dumped by an earlier run back into the glyph cache"},
      {"callShellExecute", apiCallShellExecute, "callShellExecute{file=, option=, block=}", "",
       "open a file or URL with the desktop (block: wait for it)"},
      {"writeClipboard", apiWriteClipboard, "writeClipboard(text)", "",
       "put text on the clipboard"},
      {"isPush", apiIsPush, "isPush(key)", "boolean",
       "whether the key is pushed (with key repeat)"},
      {"isDown", apiIsDown, "isDown(key)", "boolean",
       "whether the key is held down"},
      {"isDownEdge", apiIsDownEdge, "isDownEdge(key)", "boolean",
       "whether the key went down in this frame"},
      {"isUpEdge", apiIsUpEdge, "isUpEdge(key)", "boolean",
       "whether the key went up in this frame"},
      {"isDecide", apiIsDecide, "isDecide(key)", "boolean",
       "whether the key decided (down and up again)"},
      {"getMousePoint", apiGetMousePoint, "getMousePoint()", "table",
       "the pointer in stage coordinates: x, y"},
      {"overrideKey", apiOverrideKey, "overrideKey{key=, status=}", "",
       "force the state of a key for the next frames"},
      {"dumpMemoryStatus", apiDumpMemoryStatus, "dumpMemoryStatus()", "",
       "not available on this platform (prints a notice)"},
      {"getTouchCount", apiGetTouchCount, "getTouchCount()", "number",
       "the number of fingers down"},
      {"getTouchPoint", apiGetTouchPoint, "getTouchPoint()", "table",
       "the fingers down: id to {x, y} in window pixels"},
      {"setUseMultiTouch", apiSetUseMultiTouch, "setUseMultiTouch(count)", "",
       "the most fingers taken at once (negative: no limit)"},
      {"setUseTouchHold", apiSetUseTouchHold, "setUseTouchHold(on)", "",
       "recognise a still press of over a second (code 143)"},
      {"setFlickSensitivity", apiSetFlickSensitivity, "setFlickSensitivity(pixels)", "",
       "how far a flick must travel (negative: no flicks)"},
  };
  return kMethods;
}

void registerEngineApi(lua_State* L) {
  for (const CLuaApiMethod& method : engineApiMethods()) {
    // The target table must be on top of the stack; each function is stored in it under its name.
    // The CLua constructor calls this with the __index table.
    lua_pushcfunction(L, method.function);
    lua_setfield(L, -2, method.name);
  }
}

}  // namespace velkora

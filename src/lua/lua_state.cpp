/*
 * Owns the Lua state that the engine's scripts run in. The constructor opens the standard
 * libraries, preloads LuaSocket's core, opens pluto, and builds the engine metatable whose __index
 * table holds the API methods. Chunks run directly; named functions and the tag, event and log
 * filters first get a fresh engine userdata as their first argument. All of them go through
 * callPrepared, which keeps the error text in lastError_ and returns true on failure. Each call
 * restores the stack top it found, and the three filter references stay in the registry until they
 * are replaced or the object is destroyed.
 */
#include "lua/lua_state.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "engine/velkora.h"
#include "lua/pluto.h"
#include "script/script_block.h"

extern "C" int luaopen_socket_core(lua_State* L);

namespace velkora {

namespace {

int panic(lua_State* L) {
  // An error outside any protected call: nothing can continue safely.
  std::fprintf(stderr, "velkora: unprotected Lua error: %s\n", lua_tostring(L, -1));
  // The process ends here because there is no protected call to return to.
  std::abort();
}

int engineToString(lua_State* L) {
  lua_pushstring(L, "Engine Object");
  return 1;
}

// Tag parameters (a block's or a call's) as a new table of strings.
template <class Params>
void pushParams(lua_State* L, const Params& params) {
  lua_createtable(L, 0, static_cast<int>(params.size()));
  for (const auto& param : params) {
    lua_pushlstring(L, param.first.data(), param.first.size());
    lua_pushlstring(L, param.second.data(), param.second.size());
    lua_rawset(L, -3);
  }
}

// Adds a traceback-free message handler that keeps Lua's own message.
std::string errorText(lua_State* L) {
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  // An error object that is not a string, such as a table passed to error, gets a fixed text. The
  // object is popped either way.
  std::string message = text ? std::string(text, length) : std::string("(error object is not a string)");
  lua_pop(L, 1);
  return message;
}

}  // namespace

CLua::CLua(CVelkora& engine) : engine_(engine), tagFilter_(LUA_NOREF), eventFilter_(LUA_NOREF), logFilter_(LUA_NOREF) {
  L_ = luaL_newstate();
  // Without the panic handler an unprotected error would be handled by Lua's default.
  lua_atpanic(L_, panic);
  luaL_openlibs(L_);

  // LuaSocket's core module, available to require("socket.core") and as
  // the global "socket" like a stock Lua installation would have it.
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "preload");
  lua_pushcfunction(L_, luaopen_socket_core);
  lua_setfield(L_, -2, "socket.core");
  lua_pop(L_, 2);
  openPluto(L_);

  // The engine object: a userdata holding this CLua, with the API as its
  // methods.
  luaL_newmetatable(L_, kEngineMetatable);
  lua_pushcfunction(L_, engineToString);
  lua_setfield(L_, -2, "__tostring");
  lua_newtable(L_);
  registerEngineApi(L_);
  lua_setfield(L_, -2, "__index");
  lua_pop(L_, 1);
}

CLua::~CLua() {
  // The references are released before lua_close, because luaL_unref needs the state to still be
  // open.
  for (int* ref : {&tagFilter_, &eventFilter_, &logFilter_}) {
    luaL_unref(L_, LUA_REGISTRYINDEX, *ref);
    *ref = LUA_NOREF;
  }
  lua_close(L_);
}

void CLua::pushEngine() {
  // Each call makes a new userdata holding only this pointer, so the CLua must outlive any Lua
  // value that keeps the engine object.
  auto** box = static_cast<CLua**>(lua_newuserdata(L_, sizeof(CLua*)));
  *box = this;
  luaL_getmetatable(L_, kEngineMetatable);
  lua_setmetatable(L_, -2);
}

bool CLua::callPrepared(int argumentCount, int resultCount) {
  // A message handler of 0 means the error text is Lua's own message, with no traceback.
  if (lua_pcall(L_, argumentCount, resultCount, 0) != 0) {
    lastError_ = errorText(L_);
    return true;
  }
  return false;
}

// The code itself serves as the chunk name, so error locations quote the code.
bool CLua::runCode(const std::string& code) { return runChunk(code, code); }

bool CLua::runChunk(const std::string& code, const std::string& chunkName) {
  if (luaL_loadbuffer(L_, code.data(), code.size(), chunkName.c_str()) != 0) {
    lastError_ = errorText(L_);
    return true;
  }
  return callPrepared(0, 0);
}

bool CLua::callFunction(const std::string& dottedName, const std::map<std::string, std::string>& params) {
  const int top = lua_gettop(L_);
  // The walk starts at the globals table: for "ui.menu.open" it reads globals.ui, then .menu, then
  // .open. Every step before the last must give a table.
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  size_t start = 0;
  for (;;) {
    size_t dot = dottedName.find('.', start);
    std::string part = dottedName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!lua_istable(L_, -1)) {
      lua_settop(L_, top);
      lastError_ = utf8ToCharset("指定されたfunctionが見つかりません", engineCharset());
      return true;
    }
    lua_getfield(L_, -1, part.c_str());
    // Each step replaces the previous value, so the walk adds only one slot to the stack.
    lua_remove(L_, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (!lua_isfunction(L_, -1)) {
    lua_settop(L_, top);
    lastError_ = utf8ToCharset("指定されたfunctionが見つかりません", engineCharset());
    return true;
  }
  pushEngine();
  int arguments = 1;
  // The parameter table is passed only when there are parameters, so a call without them gives the
  // function just the engine object.
  if (!params.empty()) {
    pushParams(L_, params);
    ++arguments;
  }
  const bool failed = callPrepared(arguments, 0);
  // The top is restored on success too, so results or leftovers never pile up on the stack.
  lua_settop(L_, top);
  return failed;
}

int CLua::callFilter(int ref, const CScriptBlock& block, bool& failed, bool byName) {
  failed = false;
  // A filter that was never set, or was set to nil, counts as absent: the result is 0 and failed
  // stays false.
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return 0;
  const int top = lua_gettop(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
  if (byName) {
    // The tag filter is a table of functions by tag name.
    if (!lua_istable(L_, -1)) {
      lua_settop(L_, top);
      return 0;
    }
    lua_getfield(L_, -1, block.name().c_str());
    lua_remove(L_, -2);
  }
  if (!lua_isfunction(L_, -1)) {
    lua_settop(L_, top);
    return 0;
  }
  pushEngine();
  pushParams(L_, block.params());
  int arguments = 2;
  if (!byName) {
    // The event filter also learns which event's block it sees.
    lua_pushlstring(L_, block.name().data(), block.name().size());
    ++arguments;
  }
  if (callPrepared(arguments, 1)) {
    failed = true;
    lua_settop(L_, top);
    return 0;
  }
  int result = 0;
  // True gives 1, false gives 0, and a number is truncated to int. Nil, no return value or any
  // other type gives 0; so does a failed call, which also sets failed.
  if (lua_isboolean(L_, -1)) {
    result = lua_toboolean(L_, -1) ? 1 : 0;
  } else if (lua_isnumber(L_, -1)) {
    result = static_cast<int>(lua_tointeger(L_, -1));
  }
  lua_settop(L_, top);
  return result;
}

int CLua::callTagFilter(const CScriptBlock& block, bool& failed) { return callFilter(tagFilter_, block, failed, true); }

int CLua::callEventFilter(const CScriptBlock& block, bool& failed) {
  return callFilter(eventFilter_, block, failed, false);
}

bool CLua::filterLogLine(const std::string& line) {
  // The inLogFilter_ flag stops the filter from being re-entered while it runs.
  if (logFilter_ == LUA_NOREF || inLogFilter_) return false;
  const int top = lua_gettop(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, logFilter_);
  if (!lua_isfunction(L_, -1)) {
    lua_settop(L_, top);
    return false;
  }
  pushEngine();
  lua_pushlstring(L_, line.data(), line.size());
  // A log line written by the filter itself must not reach it again.
  inLogFilter_ = true;
  const bool failed = callPrepared(2, 1);
  inLogFilter_ = false;
  if (failed) {
    lua_settop(L_, top);
    // A failing log filter is dropped for good, so the error line logged next is not passed back
    // into it and later lines go unfiltered.
    luaL_unref(L_, LUA_REGISTRYINDEX, logFilter_);
    logFilter_ = LUA_NOREF;
    engine_.log(1, "[Lua] LogFilter: %s", lastError_.c_str());
    return false;
  }
  // Only a true value or a nonzero number consumes the line; anything else lets it through.
  const bool consumed = lua_isboolean(L_, -1) ? lua_toboolean(L_, -1) != 0
                        : lua_isnumber(L_, -1) ? lua_tointeger(L_, -1) != 0
                                               : false;
  lua_settop(L_, top);
  return consumed;
}

}  // namespace velkora

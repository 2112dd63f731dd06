// CLua: the game's one Lua 5.1 state and the engine object handed to it.
//
// Lua code reaches the engine through the engine object, a userdata whose
// methods (called with the colon syntax: engine:var("x")) are the engine API
// (lua/lua_api.cpp) and which prints as "Engine Object". Every function the
// engine calls receives the engine object first and, where there are
// parameters, a table of them second.
//
// Operations return true on failure and leave the message in lastError().
// Engine thread only.
#pragma once

#include <map>
#include <string>

struct lua_State;

namespace velkora {

class CVelkora;
class CScriptBlock;

class CLua {
 public:
  explicit CLua(CVelkora& engine);
  ~CLua();
  CLua(const CLua&) = delete;
  CLua& operator=(const CLua&) = delete;

  // Loads the text as a chunk named by the text itself and runs it.
  bool runCode(const std::string& code);
  // Runs a chunk read from a file; chunkName appears in messages.
  bool runChunk(const std::string& code, const std::string& chunkName);
  // Calls the function at a dotted path from the globals ("menu.open") with
  // the engine object and, when params is not empty, a table of them.
  bool callFunction(const std::string& dottedName, const std::map<std::string, std::string>& params);

  // Filters: a function's numeric result goes back to the caller (nil or
  // false read as 0, true as 1). failed reports a Lua error (the message is
  // in lastError()); an unset filter answers 0.
  int callTagFilter(const CScriptBlock& block, bool& failed);
  int callEventFilter(const CScriptBlock& block, bool& failed);
  // The log filter: returns true when it consumed the line. An error clears
  // the filter (and is logged once).
  bool filterLogLine(const std::string& line);

  const std::string& lastError() const { return lastError_; }
  void setLastError(std::string text) { lastError_ = std::move(text); }

  CVelkora& engine() { return engine_; }
  lua_State* state() { return L_; }

  // Registry references of the installed filters (LUA_NOREF when unset).
  int& tagFilterRef() { return tagFilter_; }
  int& eventFilterRef() { return eventFilter_; }
  int& logFilterRef() { return logFilter_; }

  // Pushes the engine object.
  void pushEngine();

 private:
  bool callPrepared(int argumentCount, int resultCount);
  int callFilter(int ref, const CScriptBlock& block, bool& failed, bool byName);

  std::string lastError_;
  lua_State* L_ = nullptr;
  CVelkora& engine_;
  int tagFilter_;
  int eventFilter_;
  int logFilter_;
  bool inLogFilter_ = false;
};

// The registry name of the engine object's metatable.
inline const char kEngineMetatable[] = "Velkora.Engine";

// Registers the engine API methods into the table at the top of the stack
// (lua/lua_api.cpp).
void registerEngineApi(lua_State* L);

}  // namespace velkora

// Fuzzes pluto.unpersist: the input is given as persisted data twice, once
// as it is (its checksum must refuse nearly everything) and once read past
// the checksum with functions refused, so that the structure reader itself
// is exercised. Either way the result is a value or an error message, and
// the Lua stack is left as it was.
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>

#include "lua/pluto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lua_State* L = [] {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    velkora::openPluto(state);
    return state;
  }();
  const char* text = reinterpret_cast<const char*>(data);
  lua_newtable(L);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "perm");
  for (int pass = 0; pass < 2; ++pass) {
    velkora::plutoUnpersist(L, 1, text, size, pass == 0, pass == 1);
    if (lua_gettop(L) != 2) std::abort();
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

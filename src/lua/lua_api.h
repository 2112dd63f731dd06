// The table of the engine object's Lua methods. Each entry keeps its one-line
// documentation beside the binding, so that the generated Lua reference
// (velkora-check reference) is made from the very table the engine
// registers. An entry without documentation is still registered.
#pragma once

#include <vector>

struct lua_State;

namespace velkora {

struct CLuaApiMethod {
  const char* name;
  int (*function)(lua_State*);
  const char* arguments = "";  // how the call is written, after the colon: "var(name)"
  const char* returns = "";    // what it returns ("" = nothing)
  const char* meaning = "";    // one line
};

// Every method in registration order.
const std::vector<CLuaApiMethod>& engineApiMethods();

}  // namespace velkora

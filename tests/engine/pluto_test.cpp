// The "pluto" library: values persisted to a string and back, and damaged
// data refused with a Lua error.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "lua/pluto.h"

namespace velkora {
namespace {

class PlutoTest : public ::testing::Test {
 protected:
  PlutoTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    openPluto(L);
  }
  ~PlutoTest() override { lua_close(L); }

  // Runs code; returns "" or the error message.
  std::string run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string message = lua_tostring(L, -1);
    lua_pop(L, 1);
    return message;
  }

  lua_State* L;
};

TEST_F(PlutoTest, RoundTripsEveryValueKind) {
  const char* cases[] = {
      "v = nil; w = u(p(v)); assert(w == nil)",
      "assert(u(p(true)) == true and u(p(false)) == false)",
      "for _, n in ipairs({0, -1.5, 2^53, 1/0, -1/0}) do assert(u(p(n)) == n) end; local x = u(p(0/0)); assert(x ~= x)",
      "assert(u(p('')) == '' and u(p('a\\0b\\255')) == 'a\\0b\\255')",
      // nested tables, any key kinds
      "local t = u(p({1, 2, {x = 'y'}, [true] = false, [2.5] = 'f'})); "
      "assert(t[1] == 1 and t[2] == 2 and t[3].x == 'y' and t[true] == false and t[2.5] == 'f')",
      // cycles and shared references stay what they were
      "local a = {}; a.self = a; local s = {}; a.l, a.r = s, s; local b = u(p(a)); "
      "assert(b.self == b and b.l == b.r and b.l ~= s)",
      "local k = {}; local t = u(p({[k] = k})); local key, value = next(t); assert(key == value and type(key) == 'table')",
      // metatables
      "local mt = {__index = function(t, k) return k .. '!' end}; local t = u(p(setmetatable({}, mt))); "
      "assert(t.hey == 'hey!' and getmetatable(t).__index ~= nil)",
      // functions with upvalues, including one referring to itself
      "local n = 41; local function f() n = n + 1; return n end; local g = u(p(f)); assert(g() == 42 and g() == 43)",
      "local fact; fact = function(x) if x <= 1 then return 1 end return x * fact(x - 1) end; "
      "assert(u(p(fact))(5) == 120)",
      "local t = {}; t.f = function() return t end; local c = u(p(t)); assert(c.f() == c)",
      // functions keep the globals as environment, or their own table
      "gv = 7; local f = u(p(function() return gv end)); assert(f() == 7)",
      "local f = setfenv(function() return ev end, {ev = 'own'}); assert(u(p(f))() == 'own')",
  };
  for (const char* code : cases) {
    EXPECT_EQ(run(std::string("local p = function(v) return pluto.persist({}, v) end; "
                              "local u = function(s) return pluto.unpersist({}, s) end; ") +
                  code),
              "")
        << code;
  }
}

TEST_F(PlutoTest, UsesThePermanentsTable) {
  EXPECT_EQ(run("local t = {fn = print, io = io.stdout, co = coroutine.create(function() end)}; "
                "local s = pluto.persist({[print] = 'print', [io.stdout] = 1, [t.co] = true}, t); "
                "local co = {}; local back = pluto.unpersist({print = print, [1] = io.stderr, [true] = co}, s); "
                "assert(back.fn == print and back.io == io.stderr and back.co == co)"),
            "");
  // Not a permanent: refused with a message.
  EXPECT_NE(run("pluto.persist({}, print)").find("C function"), std::string::npos);
  EXPECT_NE(run("pluto.persist({}, io.stdout)").find("userdata"), std::string::npos);
  EXPECT_NE(run("pluto.unpersist({}, pluto.persist({[print] = 'x'}, print))").find("permanent not found"),
            std::string::npos);
  // package.loaded holds the library too.
  EXPECT_EQ(run("assert(require('pluto') == pluto)"), "");
}

TEST_F(PlutoTest, RefusesDamagedData) {
  ASSERT_EQ(run("good = pluto.persist({}, {a = {1, 2, 'three'}, f = function(x) return x * 2 end})"), "");
  lua_getglobal(L, "good");
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  const std::string good(bytes, size);
  lua_pop(L, 1);
  // Every truncation, and every single byte changed, raises an error.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    lua_pushlstring(L, good.data(), cut);
    lua_setglobal(L, "bad");
    EXPECT_NE(run("pluto.unpersist({}, bad)"), "") << cut;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    lua_pushlstring(L, bad.data(), bad.size());
    lua_setglobal(L, "bad");
    EXPECT_NE(run("pluto.unpersist({}, bad)"), "") << at;
  }
  EXPECT_NE(run("pluto.unpersist({}, good .. 'x')"), "");
  EXPECT_NE(run("pluto.unpersist({}, 'not data at all')").find("not persisted data"), std::string::npos);
  EXPECT_NE(run("local t = {}; for i = 1, 300 do t = {t} end; pluto.persist({}, t)").find("deeply"),
            std::string::npos);
}

TEST_F(PlutoTest, StructureErrorsBehindAValidChecksumAreRefused) {
  // Lengths and references that point past the data, read without the
  // checksum as a fuzzer would.
  const std::string header = std::string("VPLU\1", 5) + std::string(8, '\0');
  const std::string bodies[] = {
      std::string("\4\xff\xff\xff\x7f", 5),  // string longer than the data
      std::string("\6\0\0\0\0", 5),          // reference before any object
      std::string("\5\1\0\0\0", 5),          // nil key
      std::string("\5\2", 2),                // malformed table
      std::string("\x08\3\0\0\0abc", 8),     // function refused here
      std::string("\7\5\0", 3),              // table as a permanent key
      std::string("\x63", 1),                // unknown type
  };
  for (const std::string& body : bodies) {
    lua_newtable(L);
    const std::string data = header + body;
    EXPECT_FALSE(plutoUnpersist(L, -1, data.data(), data.size(), false, true)) << body.size();
    lua_pop(L, 2);
  }
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace velkora

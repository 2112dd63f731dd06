// The "pluto" library table: pluto.persist(perms, value) turns a Lua value
// into a string and pluto.unpersist(perms, data) turns such a string back
// into an equal value.
//
// Persisted: nil, booleans, numbers, strings, tables (cycles and shared
// references kept, metatables included), Lua functions as bytecode with
// their upvalues and environment. Every other value (C functions,
// userdata, threads) must be a permanent: perms given to persist maps the
// value to a key (nil, boolean, number or string) that is written instead,
// and perms given to unpersist maps the key back to a value.
//
// The data carries a checksum, so that damaged data is refused before any
// bytecode in it is loaded. Loading bytecode trusts it as loadstring does:
// unpersist only data this program wrote.
#pragma once

#include <cstddef>
#include <string>

struct lua_State;

namespace velkora {

// Registers the global table "pluto" (also as package.loaded.pluto).
void openPluto(lua_State* L);

// unpersist with the perms table at stack index permsIndex and the data;
// pushes the value, or returns false with the message pushed. With
// allowFunctions false, function records are refused (fuzzing the format
// without trusting bytecode). skipChecksum reads data whose checksum was
// not written by persist (fuzzing only).
bool plutoUnpersist(lua_State* L, int permsIndex, const char* data, size_t size, bool allowFunctions,
                    bool skipChecksum);

}  // namespace velkora

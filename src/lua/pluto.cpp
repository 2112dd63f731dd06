/*
 * Implements the "pluto" library, which turns a Lua value into a string and back. persist walks
 * the value depth first and writes tagged records into a std::string kept inside a collectable
 * userdata. A "seen" table maps each table or function to an id, so a repeat is written as a
 * reference, and every non-nil value is first looked up in the perms table so a permanent is
 * written as its key. plutoUnpersist checks the header and checksum, then readValue rebuilds
 * values recursively. It stores each new table or function in a refs array at id + 1 so references
 * resolve, and it maps permanent keys back through perms. Both directions stop at kMaxDepth levels
 * and reserve stack space at each level.
 */
#include "lua/pluto.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace velkora {
namespace {

// Layout: "VPLU", a version byte, an FNV-1a 64 checksum of what follows
// (little-endian), then one value:
//   0 nil | 1 false | 2 true | 3 number (8-byte double, little-endian)
//   4 string (u32 length, bytes)
//   5 table: (1 key value)* 0, then its metatable (a value: nil or table)
//   6 reference (u32 id of a table or function written before)
//   7 permanent (the key as a value)
//   8 function: u32 length, bytecode, u8 upvalue count, the upvalues, then
//     0 (the globals as environment) or 1 and the environment table
// Tables and functions get ids 0, 1, ... in the order they are first met.
const char kMagic[] = "VPLU";
// Four magic bytes, one version byte and the eight checksum bytes; the checksum covers everything
// from this offset to the end.
constexpr size_t kHeader = 4 + 1 + 8;
// Bounds the recursion in both directions, so deep nesting fails with a message rather than
// exhausting the C stack.
constexpr int kMaxDepth = 200;

// The tags take the values 0 to 8 in this order, matching the numbering in the layout comment
// above.
enum : unsigned char { kNil, kFalse, kTrue, kNumber, kString, kTable, kRef, kPerm, kFunction };

// Each byte is XORed into the hash, which is then multiplied; empty input returns the starting
// value unchanged.
uint64_t checksum(const char* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

// ---- persist ---------------------------------------------------------------

// Lives in a userdata so that a Lua error (out of memory) cannot leak it.
struct Writer {
  std::string out;
  // perms and seen are absolute stack indexes of the perms table and the object-to-id table.
  int perms = 0;  // stack indexes
  int seen = 0;
  int nextId = 0;
  // Holds the first failure message; fail never overwrites it, so the innermost cause is the one
  // reported.
  const char* error = nullptr;
};

// Runs the destructor of the Writer that persist built with placement new, freeing its string when
// the userdata is collected.
int writerGc(lua_State* L) {
  static_cast<Writer*>(lua_touserdata(L, 1))->~Writer();
  return 0;
}

// Writes the value low byte first; for example, 0x01020304 becomes the bytes 04 03 02 01.
void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// lua_dump calls this for each block of bytecode; returning 0 tells it to continue.
int dumpWriter(lua_State*, const void* p, size_t size, void* target) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(p), size);
  return 0;
}

bool writeValue(lua_State* L, Writer& w, int index, int depth, bool permanents);

// Returns false so that callers can write return fail(...).
bool fail(Writer& w, const char* message) {
  if (!w.error) w.error = message;
  return false;
}

// Handles only the four plain types; it returns false without a message for any other type, so
// each caller supplies its own message.
bool writePlain(lua_State* L, Writer& w, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      w.out += static_cast<char>(kNil);
      return true;
    case LUA_TBOOLEAN:
      w.out += static_cast<char>(lua_toboolean(L, index) ? kTrue : kFalse);
      return true;
    case LUA_TNUMBER: {
      const double d = lua_tonumber(L, index);
      uint64_t bits;
      // The raw bits of the double are copied, so every value, including NaN and infinities, reads
      // back unchanged.
      std::memcpy(&bits, &d, sizeof bits);
      w.out += static_cast<char>(kNumber);
      for (int i = 0; i < 8; ++i) w.out += static_cast<char>((bits >> (8 * i)) & 0xFF);
      return true;
    }
    case LUA_TSTRING: {
      size_t length = 0;
      const char* s = lua_tolstring(L, index, &length);
      // The length field is a u32, so a longer string cannot be described.
      if (length > UINT32_MAX) return fail(w, "string too long to persist");
      w.out += static_cast<char>(kString);
      putU32(w.out, static_cast<uint32_t>(length));
      w.out.append(s, length);
      return true;
    }
    default:
      return false;
  }
}

bool writeValue(lua_State* L, Writer& w, int index, int depth, bool permanents) {
  if (depth > kMaxDepth) return fail(w, "value nested too deeply to persist");
  // Each level pushes a few values (a lookup, a key and a value, a metatable or an upvalue), so
  // eight free slots are reserved first.
  if (!lua_checkstack(L, 8)) return fail(w, "out of stack space");
  const int type = lua_type(L, index);
  // Permanents are checked before the type, so even a table or a string listed in perms is written
  // as its key. Nil is never looked up.
  if (permanents && type != LUA_TNIL) {
    lua_pushvalue(L, index);
    lua_rawget(L, w.perms);
    if (!lua_isnil(L, -1)) {
      const int key = lua_gettop(L);
      w.out += static_cast<char>(kPerm);
      // The key goes through writePlain directly, so it can never itself be a permanent or a
      // reference.
      const bool ok = writePlain(L, w, key) || fail(w, "a permanent's key must be nil, a boolean, a number or a string");
      lua_pop(L, 1);
      return ok;
    }
    lua_pop(L, 1);
  }
  if (type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING) {
    return writePlain(L, w, index);
  }
  if (type != LUA_TTABLE && type != LUA_TFUNCTION) {
    switch (type) {
      case LUA_TUSERDATA: return fail(w, "attempt to persist a userdata that is not a permanent");
      case LUA_TLIGHTUSERDATA: return fail(w, "attempt to persist a light userdata that is not a permanent");
      case LUA_TTHREAD: return fail(w, "attempt to persist a thread that is not a permanent");
      default: return fail(w, "attempt to persist a value of an unknown type");
    }
  }
  // A C function has no bytecode for lua_dump, so it can only be persisted as a permanent.
  if (type == LUA_TFUNCTION && lua_iscfunction(L, index)) {
    return fail(w, "attempt to persist a C function that is not a permanent");
  }
  // Seen before: a reference.
  lua_pushvalue(L, index);
  // seen maps each object to its numeric id.
  lua_rawget(L, w.seen);
  if (!lua_isnil(L, -1)) {
    const auto id = static_cast<uint32_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    w.out += static_cast<char>(kRef);
    putU32(w.out, id);
    return true;
  }
  lua_pop(L, 1);
  // The id is registered before the contents are written, so a cycle becomes a reference. For
  // t.self = t, the output is kTable, then the key "self", then kRef with id 0.
  lua_pushvalue(L, index);
  lua_pushnumber(L, w.nextId++);
  lua_rawset(L, w.seen);

  if (type == LUA_TTABLE) {
    w.out += static_cast<char>(kTable);
    lua_pushnil(L);
    // lua_next leaves the key at top - 1 and the value at top. Only the value is popped, so the
    // key stays for the next step.
    while (lua_next(L, index) != 0) {
      w.out += '\1';
      const int top = lua_gettop(L);
      if (!writeValue(L, w, top - 1, depth + 1, true) || !writeValue(L, w, top, depth + 1, true)) return false;
      lua_pop(L, 1);
    }
    w.out += '\0';
    // lua_getmetatable pushes nothing when there is no metatable, so nil is pushed instead and
    // written as the kNil tag.
    if (!lua_getmetatable(L, index)) lua_pushnil(L);
    const bool ok = writeValue(L, w, lua_gettop(L), depth + 1, true);
    lua_pop(L, 1);
    return ok;
  }

  // A Lua function: its bytecode, upvalues and environment.
  std::string* code = &w.out;  // appended in place after the length
  w.out += static_cast<char>(kFunction);
  // The length is unknown until the dump finishes, so four zero bytes are reserved here and
  // patched afterwards.
  const size_t lengthAt = w.out.size();
  putU32(w.out, 0);
  lua_pushvalue(L, index);
  const size_t before = w.out.size();
  // dumpWriter appends straight into out through the code pointer, so the bytecode lands right
  // after the placeholder.
  const int dumped = lua_dump(L, dumpWriter, code);
  lua_pop(L, 1);
  if (dumped != 0) return fail(w, "cannot dump a function");
  const auto length = static_cast<uint32_t>(w.out.size() - before);
  // The placeholder is overwritten little-endian with the number of bytes the dump added.
  for (int i = 0; i < 4; ++i) w.out[lengthAt + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  int upvalues = 0;
  // The upvalues are counted by probing lua_getupvalue until it reports no such index.
  while (lua_getupvalue(L, index, upvalues + 1)) {
    lua_pop(L, 1);
    ++upvalues;
  }
  // The count is stored in a single byte.
  if (upvalues > 255) return fail(w, "too many upvalues");
  w.out += static_cast<char>(upvalues);
  for (int i = 1; i <= upvalues; ++i) {
    lua_getupvalue(L, index, i);
    const bool ok = writeValue(L, w, lua_gettop(L), depth + 1, true);
    lua_pop(L, 1);
    if (!ok) return false;
  }
  // A function whose environment is the globals table writes only the flag 0; any other
  // environment writes 1 followed by the table.
  lua_getfenv(L, index);
  if (lua_rawequal(L, -1, LUA_GLOBALSINDEX)) {
    w.out += '\0';
    lua_pop(L, 1);
    return true;
  }
  w.out += '\1';
  const bool ok = writeValue(L, w, lua_gettop(L), depth + 1, true);
  lua_pop(L, 1);
  return ok;
}

int persist(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  // Trimming to two arguments fixes the layout: perms at 1, value at 2, the writer userdata at 3
  // and the seen table at 4.
  lua_settop(L, 2);
  // The Writer lives in a userdata with a __gc metamethod, so a Lua error raised later still frees
  // its string.
  auto* w = new (lua_newuserdata(L, sizeof(Writer))) Writer();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, writerGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_newtable(L);
  w->perms = 1;
  w->seen = lua_gettop(L);
  // The header is written with a zeroed checksum, which is filled in once the body is complete.
  w->out.assign(kMagic, 4);
  w->out += '\1';
  w->out.append(8, '\0');
  // A failure is raised as a Lua error carrying the first recorded message.
  if (!writeValue(L, *w, 2, 0, true)) {
    lua_pushstring(L, w->error ? w->error : "cannot persist the value");
    return lua_error(L);
  }
  // The checksum covers the body only and is stored little-endian in bytes 5 to 12.
  const uint64_t sum = checksum(w->out.data() + kHeader, w->out.size() - kHeader);
  for (int i = 0; i < 8; ++i) w->out[5 + static_cast<size_t>(i)] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  lua_pushlstring(L, w->out.data(), w->out.size());
  return 1;
}

// ---- unpersist -------------------------------------------------------------

struct Reader {
  // at is the read cursor; refs is the stack index of the id + 1 array; nextId counts the tables
  // and functions read so far.
  const char* data;
  size_t size;
  size_t at;
  int perms;
  int refs;
  int nextId;
  bool allowFunctions;
  const char* error;
};

// Keeps the first message and returns false, the same way fail does for the writer.
bool bad(Reader& r, const char* message) {
  if (!r.error) r.error = message;
  return false;
}

bool readByte(Reader& r, unsigned char* out) {
  if (r.at >= r.size) return bad(r, "data ends early");
  *out = static_cast<unsigned char>(r.data[r.at++]);
  return true;
}

bool readU32(Reader& r, uint32_t* out) {
  // Comparing the remaining count avoids overflow, because at never exceeds size.
  if (r.size - r.at < 4) return bad(r, "data ends early");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(r.data[r.at + i])) << (8 * i);
  r.at += 4;
  *out = v;
  return true;
}

struct LoadSource {
  const char* data;
  size_t size;
};

// Hands over the whole buffer on the first call; it then sets size to zero, so the next call
// returns nullptr and ends the load.
const char* loadReader(lua_State*, void* p, size_t* size) {
  auto* source = static_cast<LoadSource*>(p);
  *size = source->size;
  source->size = 0;
  return *size ? source->data : nullptr;
}

// Pushes one value (exactly one on success; nothing on failure beyond what
// the caller's settop removes).
bool readValue(lua_State* L, Reader& r, int depth, bool permanents) {
  if (depth > kMaxDepth) return bad(r, "data nested too deeply");
  if (!lua_checkstack(L, 8)) return bad(r, "out of stack space");
  unsigned char tag;
  if (!readByte(r, &tag)) return false;
  switch (tag) {
    case kNil: lua_pushnil(L); return true;
    case kFalse: lua_pushboolean(L, 0); return true;
    case kTrue: lua_pushboolean(L, 1); return true;
    case kNumber: {
      // A number needs eight more bytes.
      if (r.size - r.at < 8) return bad(r, "data ends early");
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<unsigned char>(r.data[r.at + i])) << (8 * i);
      r.at += 8;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      lua_pushnumber(L, d);
      return true;
    }
    case kString: {
      uint32_t length;
      if (!readU32(r, &length)) return false;
      // The length is checked against the bytes left, so a forged length cannot read past the
      // data.
      if (length > r.size - r.at) return bad(r, "string longer than the data");
      lua_pushlstring(L, r.data + r.at, length);
      r.at += length;
      return true;
    }
    default:
      break;
  }
  // With permanents false, which happens only when reading a permanent's key, just the plain tags
  // above are accepted.
  if (!permanents) return bad(r, "a permanent's key must be nil, a boolean, a number or a string");
  switch (tag) {
    case kRef: {
      uint32_t id;
      if (!readU32(r, &id)) return false;
      // Ids start at 0 and are stored at id + 1. After one table is read, nextId is 1, so id 0
      // reads refs[1], while id 1 fails.
      if (id >= static_cast<uint32_t>(r.nextId)) return bad(r, "reference to an object not yet read");
      lua_rawgeti(L, r.refs, static_cast<int>(id) + 1);
      return true;
    }
    case kPerm: {
      // The key is read as a plain value and then looked up in perms; a missing permanent is an
      // error.
      if (!readValue(L, r, depth + 1, false)) return false;
      if (lua_isnil(L, -1)) return bad(r, "permanent key is nil");
      lua_rawget(L, r.perms);
      if (lua_isnil(L, -1)) return bad(r, "permanent not found in the permanents table");
      return true;
    }
    case kTable: {
      lua_newtable(L);
      const int table = lua_gettop(L);
      lua_pushvalue(L, table);
      // The table is registered before its contents are read, which matches the order in which
      // persist assigns ids.
      lua_rawseti(L, r.refs, ++r.nextId);
      for (;;) {
        unsigned char more;
        if (!readByte(r, &more)) return false;
        if (more == 0) break;
        if (more != 1) return bad(r, "malformed table");
        if (!readValue(L, r, depth + 1, true) || !readValue(L, r, depth + 1, true)) return false;
        // lua_rawset raises a Lua error for a nil or NaN key, so both are refused here first.
        if (lua_isnil(L, -2)) return bad(r, "table key is nil");
        if (lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2))) return bad(r, "table key is NaN");
        lua_rawset(L, table);
      }
      // The metatable record follows the 0 that ends the pairs; a table is installed, nil is
      // dropped, and anything else fails.
      if (!readValue(L, r, depth + 1, true)) return false;
      if (lua_istable(L, -1)) {
        lua_setmetatable(L, table);
      } else if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
      } else {
        return bad(r, "metatable is not a table");
      }
      return true;
    }
    case kFunction: {
      if (!r.allowFunctions) return bad(r, "functions are not accepted here");
      uint32_t length;
      if (!readU32(r, &length)) return false;
      if (length > r.size - r.at) return bad(r, "function longer than the data");
      // Bytecode only: source text is never compiled from here.
      if (length < 4 || std::memcmp(r.data + r.at, LUA_SIGNATURE, 4) != 0) return bad(r, "function is not bytecode");
      LoadSource source{r.data + r.at, length};
      // On failure lua_load pushes an error message, which is popped before reporting.
      if (lua_load(L, loadReader, &source, "=pluto") != 0) {
        lua_pop(L, 1);
        return bad(r, "function bytecode cannot be loaded");
      }
      r.at += length;
      const int function = lua_gettop(L);
      lua_pushvalue(L, function);
      // The id is taken after the load but before the upvalues are read, which matches persist,
      // where the id precedes the function record.
      lua_rawseti(L, r.refs, ++r.nextId);
      unsigned char upvalues;
      if (!readByte(r, &upvalues)) return false;
      int real = 0;
      // The upvalue count compiled into the bytecode must equal the count in the record.
      while (lua_getupvalue(L, function, real + 1)) {
        lua_pop(L, 1);
        ++real;
      }
      if (real != upvalues) return bad(r, "upvalue count does not match the function");
      for (int i = 1; i <= upvalues; ++i) {
        if (!readValue(L, r, depth + 1, true)) return false;
        // lua_setupvalue pops the value it stores, so the function stays on top.
        lua_setupvalue(L, function, i);
      }
      unsigned char ownEnv;
      if (!readByte(r, &ownEnv)) return false;
      if (ownEnv == 1) {
        if (!readValue(L, r, depth + 1, true)) return false;
        if (!lua_istable(L, -1)) return bad(r, "function environment is not a table");
        lua_setfenv(L, function);
      } else if (ownEnv != 0) {
        return bad(r, "malformed function");
      }
      return true;
    }
    default:
      return bad(r, "unknown value type in the data");
  }
}

// The Lua entry point: perms at 1, data at 2, functions allowed and the checksum checked; the
// pushed message is raised as the error.
int unpersist(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  size_t size = 0;
  const char* data = luaL_checklstring(L, 2, &size);
  if (!plutoUnpersist(L, 1, data, size, true, false)) return lua_error(L);
  return 1;
}

}  // namespace

bool plutoUnpersist(lua_State* L, int permsIndex, const char* data, size_t size, bool allowFunctions,
                    bool skipChecksum) {
  // A negative index is made absolute first, because the pushes below would shift what it refers
  // to.
  permsIndex = permsIndex < 0 ? lua_gettop(L) + permsIndex + 1 : permsIndex;
  const int base = lua_gettop(L);
  const char* error = nullptr;
  // The data must be at least a header long, start with the magic bytes and carry version byte 1.
  if (size < kHeader || std::memcmp(data, kMagic, 4) != 0 || data[4] != 1) {
    error = "not persisted data";
  } else if (!skipChecksum) {
    uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(static_cast<unsigned char>(data[5 + i])) << (8 * i);
    if (stored != checksum(data + kHeader, size - kHeader)) error = "persisted data is damaged";
  }
  if (!error) {
    // The refs table sits at base + 1 and the value is pushed above it.
    lua_newtable(L);
    Reader r{data, size, kHeader, permsIndex, lua_gettop(L), 0, allowFunctions, nullptr};
    if (!readValue(L, r, 0, true)) {
      error = r.error ? r.error : "persisted data is damaged";
    } else if (r.at != size) {
      error = "persisted data has bytes after its value";
    } else {
      // The value replaces the refs table, so the call adds exactly one stack slot.
      lua_replace(L, base + 1);
      lua_settop(L, base + 1);
      return true;
    }
  }
  // Whatever was pushed is discarded and the message is left in its place.
  lua_settop(L, base);
  lua_pushstring(L, error);
  return false;
}

void openPluto(lua_State* L) {
  static const luaL_Reg functions[] = {{"persist", persist}, {"unpersist", unpersist}, {nullptr, nullptr}};
  // luaL_register leaves the library table on the stack, hence the pop.
  luaL_register(L, "pluto", functions);  // the global and package.loaded.pluto
  lua_pop(L, 1);
}

}  // namespace velkora

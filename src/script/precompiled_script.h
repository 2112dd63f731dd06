// Precompiled scripts ("VSB" files): the binary form of a parsed script that
// the loader accepts instead of scenario text.
//
// Layout (integers 32-bit little-endian): a 5-byte header whose bytes 0-2
// are "VSB" and byte 4 is 0 (byte 3 is free), then a record count and that
// many records, each: u32 kind, u32 length L, L bytes of text and a zero.
//   kind 0, a block: the text is the name, then u32 line, u32 parameter
//           count P, and P pairs of (u32 K, K bytes + zero) key and
//           (u32 V, V bytes + zero) value;
//   kind 1, a label: the text is its name; it points at the number of blocks
//           read before it;
//   other kinds carry text that readers skip.
// Reading is safe on hostile data: nothing past the end is read, no size
// from the data drives an allocation before it has been checked against the
// bytes actually present, and reading stops at the first record that does
// not fit. Precompiled scripts carry no warnings.
#pragma once

#include <string>

#include "script/parsed_script.h"

namespace velkora {

// True when bytes start like precompiled data ("VSB" and a zero fifth byte).
bool isPrecompiledScript(const std::string& bytes);

// Replaces out with the precompiled script in bytes (which must pass
// isPrecompiledScript). Returns true when the data ended inside a record;
// out keeps every complete record before that point. A duplicate parameter
// key keeps its first value; a repeated label points at its last position,
// as in text.
bool readPrecompiledScript(const std::string& bytes, CParsedScript& out);

// The precompiled form of script (warnings are not stored). Labels are
// written just before the block they point at; one pointing past the end is
// written after the last block.
std::string writePrecompiledScript(const CParsedScript& script);

}  // namespace velkora

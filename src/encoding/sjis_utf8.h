// Direct Shift_JIS <-> UTF-8 conversion, without the UTF-16 step between
// the streaming engines. Private to src/encoding/: encoding.h's sjisToUtf8
// and utf8ToSjis (and translate between those two codes) use it.
//
// The output is byte for byte what the engines give when the whole input is
// processed and flushed (utf16ToUtf8(sjisToUtf16(x)) and
// utf16ToSjis(utf8ToUtf16(x))): the same replacements, the same dropped
// private-use characters, one "?" per byte of a sequence cut off at the end.
// Tests hold the two against each other on every code.
//
// Speed comes from one table lookup per double-byte character (its UTF-8
// bytes and how many input bytes it takes, built once from the code page
// tables) and from copying runs of 7-bit bytes sixteen at a time with SSE2.
#pragma once

#include <string>

namespace velkora::babel {

std::string sjisToUtf8Direct(const std::string& sjis);
std::string utf8ToSjisDirect(const std::string& utf8);

}  // namespace velkora::babel

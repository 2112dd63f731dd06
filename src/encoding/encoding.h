// Text encoding conversion between Shift_JIS (code page 932), EUC-JP, JIS,
// ISO-2022-JP, UTF-8 and UTF-16, and detection of an unknown text's encoding.
//
// Nothing here fails: invalid or unmappable input becomes "?" (or nothing, for
// private-use characters on the way to byte encodings). The tables are
// generated (tools/encoding/) and read-only, so every function may be called
// from any thread.
//
// The streaming converters behind these functions live in namespace babel
// (encoding/engines.h); most code only needs the one-shot forms below.
#pragma once

#include <cstddef>
#include <string>

namespace velkora {

// Encoding numbers shared by translate() and detectEncoding().
enum EncodingCode : int {
  kEncodingUnknown = 0,
  kEncodingAscii = 2,
  kEncodingShiftJis = 3,
  kEncodingJis = 4,  // 7-bit ISO-2022 with half-width katakana allowed
  kEncodingEucJp = 5,
  kEncodingIso2022Jp = 6,
  kEncodingUtf8 = 7,
  kEncodingUtf16Be = 8,
  kEncodingUtf16Le = 9,
  kEncodingUtf32Be = 10,  // detector only
  kEncodingUtf32Le = 11,  // detector only
};

// One-shot conversions (process the whole input, then flush).
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);
std::u16string sjisToUtf16(const std::string& sjis);
std::string utf16ToSjis(const std::u16string& utf16);
std::string sjisToUtf8(const std::string& sjis);
std::string utf8ToSjis(const std::string& utf8);

// Converts text between two encoding codes. Pairs without a route (unknown,
// UTF-32, from == to, ASCII to a superset, ISO-2022-JP to JIS) return the
// text unchanged.
std::string translate(const std::string& text, int from, int to);

// Guesses the encoding of the first min(text.size(), limit) bytes.
int detectEncoding(const std::string& text, size_t limit);

// Engine-charset helpers for the places that talk to the OS, fonts or the
// console in UTF-8: text in the given engine charset (kCharset* of
// encoding/charset.h) to UTF-8 and back. UTF-8 passes through unchanged.
std::string charsetToUtf8(const std::string& text, int charset);
std::string utf8ToCharset(const std::string& utf8, int charset);

}  // namespace velkora

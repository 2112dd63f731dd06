// The engine charset: how every byte string of a running game (script text,
// variable values, file names, messages) is encoded, and the multi-byte
// scanning rules that follow from it.
//
// One process-wide value. It is UTF-8 until system.ini has been read, then
// Shift_JIS unless the game asks for UTF-8. Scanners that must not split a
// character (path splitting, the parser, string functions) ask charLength().
#pragma once

#include <cstddef>
#include <string>

namespace velkora {

enum Charset : int {
  kCharsetShiftJis = 0,
  kCharsetEucJp = 1,
  kCharsetUtf8 = 2,
};

// The process-wide engine charset. Set at boot; read from any thread.
int engineCharset();
void setEngineCharset(int charset);

// True when byte b starts a two-byte Shift_JIS character (0x81-0x9F, 0xE0-0xFC).
inline bool isSjisLead(unsigned char b) { return static_cast<unsigned>((b ^ 0x20) - 0xA1) < 60u; }

// True when byte b starts a two-byte EUC-JP character (0xA1-0xF4 or 0x8E).
inline bool isEucLead(unsigned char b) { return (b >= 0xA1 && b <= 0xF4) || b == 0x8E; }

// Length in bytes of the character starting at p in the given charset, never
// more than `remaining` and never 0 (remaining must be at least 1). In UTF-8
// the count of leading one bits of the first byte gives the length (a lone
// continuation byte counts as one).
size_t charLength(const char* p, size_t remaining, int charset);

// Number of characters of text in the given charset.
size_t countChars(const std::string& text, int charset);

// Byte offset of the start of the last character of text (text.size() when
// text is empty).
size_t lastCharOffset(const std::string& text, int charset);

}  // namespace velkora

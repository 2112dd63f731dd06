/*
 * Keeps the process-wide engine charset in a relaxed atomic and measures characters byte by byte.
 * charLength sizes one character, and countChars and lastCharOffset walk a string with it; because
 * each step is at least one byte, both loops end.
 */
#include "encoding/charset.h"

#include <atomic>

namespace velkora {

namespace {
std::atomic<int> g_engineCharset{kCharsetUtf8};
}  // namespace

int engineCharset() { return g_engineCharset.load(std::memory_order_relaxed); }

void setEngineCharset(int charset) { g_engineCharset.store(charset, std::memory_order_relaxed); }

size_t charLength(const char* p, size_t remaining, int charset) {
  // With at most one byte left the result is 1, and the byte is not read.
  if (remaining <= 1) {
    return 1;
  }
  const unsigned char b = static_cast<unsigned char>(*p);
  size_t length = 1;
  switch (charset) {
    case kCharsetShiftJis:
      length = isSjisLead(b) ? 2 : 1;
      break;
    case kCharsetEucJp:
      length = isEucLead(b) ? 2 : 1;
      break;
    default: {
      // Leading one bits give the sequence length; 0 or 1 of them is a
      // single byte (ASCII, or a stray continuation byte).
      unsigned ones = 0;
      // Counts leading one bits; for example 0xE3 has three, giving a length of 3.
      for (unsigned mask = 0x80; mask != 0 && (b & mask); mask >>= 1) {
        ++ones;
      }
      length = ones <= 1 ? 1 : ones;
      break;
    }
  }
  // Clamped so a sequence cut short at the end of the text never runs past it.
  return length < remaining ? length : remaining;
}

size_t countChars(const std::string& text, int charset) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    i += charLength(text.data() + i, text.size() - i, charset);
  }
  return count;
}

size_t lastCharOffset(const std::string& text, int charset) {
  size_t last = text.size();
  for (size_t i = 0; i < text.size();) {
    last = i;
    i += charLength(text.data() + i, text.size() - i, charset);
  }
  return last;
}

}  // namespace velkora

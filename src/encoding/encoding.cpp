// Interim implementation: exact for UTF-8 <-> UTF-16; the Japanese code
// pages pass ASCII through and replace everything else until the generated
// tables land.
#include "encoding/encoding.h"

#include "encoding/charset.h"

namespace velkora {

std::u16string utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t len = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : b < 0xFE ? 6 : 0;
    if (len == 0) {
      out.push_back(u'?');
      ++i;
      continue;
    }
    if (n - i < len) {
      out.append(n - i, u'?');
      break;
    }
    static const unsigned char kMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t v = b & kMask[len];
    for (size_t k = 1; k < len; ++k) {
      v = (v << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += len;
    if (v <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(v));
    } else if (v <= 0x10FFFF) {
      v -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(u'?');
    }
  }
  return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == utf16.size()) {
        out.push_back('?');
        break;
      }
      if (utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string sjisToUtf16(const std::string& sjis) {
  std::u16string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(sjis[i]);
    if (isSjisLead(b)) {
      out.push_back(u'?');
      if (i + 1 < sjis.size()) {
        ++i;
      }
    } else {
      out.push_back(b < 0x80 ? static_cast<char16_t>(b) : u'?');
    }
  }
  return out;
}

std::string utf16ToSjis(const std::u16string& utf16) {
  std::string out;
  for (char16_t c : utf16) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0xE000 || c > 0xF8FF) {
      out.push_back('?');
    }
  }
  return out;
}

std::string sjisToUtf8(const std::string& sjis) { return utf16ToUtf8(sjisToUtf16(sjis)); }

std::string utf8ToSjis(const std::string& utf8) { return utf16ToSjis(utf8ToUtf16(utf8)); }

std::string translate(const std::string& text, int from, int to) {
  if (from == kEncodingShiftJis && to == kEncodingUtf8) {
    return sjisToUtf8(text);
  }
  if (from == kEncodingUtf8 && to == kEncodingShiftJis) {
    return utf8ToSjis(text);
  }
  return text;
}

int detectEncoding(const std::string& text, size_t limit) {
  const size_t n = text.size() < limit ? text.size() : limit;
  if (n == 0) {
    return kEncodingUnknown;
  }
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return kEncodingShiftJis;
    }
  }
  return kEncodingAscii;
}

std::string charsetToUtf8(const std::string& text, int charset) {
  return charset == kCharsetUtf8 ? text : sjisToUtf8(text);
}

std::string utf8ToCharset(const std::string& utf8, int charset) {
  return charset == kCharsetUtf8 ? utf8 : utf8ToSjis(utf8);
}

}  // namespace velkora

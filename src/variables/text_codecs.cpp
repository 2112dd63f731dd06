/*
 * Encoders and decoders over raw byte strings for script text functions: percent encoding and
 * decoding, Base64, HMAC-SHA1 through OpenSSL's one-shot HMAC(), and numeric character references
 * turned into UTF-8. Each is a single pass that builds a new string, and none keeps state between
 * calls.
 */
#include "variables/text_codecs.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "variables/variant.h"

namespace velkora {

namespace {

// The unreserved URL characters, which urlEncode copies as they are.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// -1 marks a byte that is not a hexadecimal digit, which urlDecode tests for.
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string urlEncode(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // High nibble then low nibble, so a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string urlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
      continue;
    }
    // i + 2 < size makes sure both digit bytes exist: "%41" decodes to "A", while a "%4" at the
    // end is copied as it is.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hexValue(static_cast<unsigned char>(text[i + 1]));
      const int low = hexValue(static_cast<unsigned char>(text[i + 2]));
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string base64Encode(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes, so 4 input bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==", two give three and "=", so "Ma" becomes
  // "TWE=".
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string hmacSha1(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The one-shot HMAC() is not among OpenSSL 3's deprecated HMAC_CTX calls.
  static const unsigned char kNoKey = 0;
  // The key pointer is never null, and with a length of 0 the zero byte does not become part of
  // the key.
  const void* keyData = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
  if (!HMAC(EVP_sha1(), keyData, static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length)) {
    // Failure gives an empty string; success gives the raw digest, which for SHA-1 is 20 bytes.
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string characterReferenceToUtf8(const std::string& text, int charset) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      size_t numberStart = i + 2;
      int base = 10;
      if (numberStart < text.size() && (text[numberStart] == 'x' || text[numberStart] == 'X')) {
        ++numberStart;
        base = 16;
      }
      size_t end = numberStart;
      const uint32_t value = parseUnsigned32(text, numberStart, base, &end);
      // The reference counts only when parsing moved end past numberStart, so "&#65;" gives "A"
      // and its ";" is skipped.
      if (end != numberStart) {
        // Only the low 16 bits are kept, so 0x1F600 becomes the single unit 0xF600.
        out += utf16ToUtf8(std::u16string(1, static_cast<char16_t>(value & 0xFFFF)));
        i = end;
        if (i < text.size()) i += charLength(text.data() + i, text.size() - i, charset);
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace velkora

// Byte-level text encodings that scripts ask for: URL percent-encoding,
// Base64, HMAC-SHA1 and numeric character references.
//
// All work on byte strings and never fail; malformed input is copied through
// as described at each function.
#pragma once

#include <string>

namespace velkora {

// Every byte except A-Z a-z 0-9 - . _ ~ becomes "%XX" (upper-case hex).
std::string urlEncode(const std::string& bytes);

// "+" becomes a space and "%XX" (two hexadecimal digits) the byte XX. A "%"
// not followed by two hexadecimal digits is copied as it is.
std::string urlDecode(const std::string& text);

// Standard alphabet, "=" padding to a multiple of four characters.
std::string base64Encode(const std::string& bytes);

// The 20-byte HMAC-SHA1 (RFC 2104) of message under key.
std::string hmacSha1(const std::string& key, const std::string& message);

// Replaces every "&#" number (decimal, or hexadecimal after "x"/"X") by the
// UTF-8 form of its low 16 bits taken as one UTF-16 unit, dropping the one
// character after the digits (normally ";"; charset says how long it is).
// The rest of the text is copied unchanged, whatever its encoding. "&#" with
// no digits after it is not a reference and is copied.
std::string characterReferenceToUtf8(const std::string& text, int charset);

}  // namespace velkora

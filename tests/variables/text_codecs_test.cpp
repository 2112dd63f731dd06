#include <gtest/gtest.h>

#include "encoding/charset.h"
#include "variables/string_functions.h"
#include "variables/text_codecs.h"
#include "variables_test_support.h"

namespace velkora {
namespace {

using test::kSjisA;
using test::kUtf8A;

TEST(TextCodecsTest, UrlEncodeAndDecode) {
  EXPECT_EQ(urlEncode("a b~"), "a%20b~");
  EXPECT_EQ(urlEncode("-._~AZaz09/?&=\xff"), "-._~AZaz09%2F%3F%26%3D%FF");
  EXPECT_EQ(urlEncode(kUtf8A), "%E3%81%82");
  const std::pair<std::string, std::string> decodes[] = {
      {"a+b%41", "a bA"}, {"%e3%81%82", kUtf8A}, {"100%", "100%"}, {"%4", "%4"},
      {"%zz%41", "%zzA"}, {"%%41", "%A"},        {"", ""},
  };
  for (const auto& [in, out] : decodes) EXPECT_EQ(urlDecode(in), out) << in;
}

TEST(TextCodecsTest, Base64Padding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"\xff\xfe", "//4="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64Encode(in), out) << in;
}

TEST(TextCodecsTest, HmacSha1KnownAnswers) {
  // RFC 2202 test cases 1 and 2, an empty key and a key longer than a block.
  EXPECT_EQ(base64Encode(hmacSha1(std::string(20, '\x0b'), "Hi There")), "thcxhlUFcmTii8C2+zeMjvFGvgA=");
  EXPECT_EQ(base64Encode(hmacSha1("Jefe", "what do ya want for nothing?")), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
  EXPECT_EQ(base64Encode(hmacSha1("", "")), "+9sdGxiqbAgyS31ktx+3Y3BpDh0=");
  EXPECT_EQ(base64Encode(hmacSha1(std::string(100, 'k'), "msg")), "o/bpDXkrbKXtO/xVakqnPWLXyuQ=");
}

TEST(TextCodecsTest, CharacterReferences) {
  const std::pair<std::string, std::string> cases[] = {
      {"&#x3042;", kUtf8A},
      {"&#12354;", kUtf8A},
      {"[&#X41;]", "[A]"},
      {"&#65", "A"},          // no character after the digits: the text ends
      {"&#65x!", "A!"},       // the character after the digits is dropped, whatever it is
      {"&#;", "&#;"},         // no digits: not a reference
      {"&#x;", "&#x;"},
      {"a&b#", "a&b#"},
      {"&#x10041;", "A"},     // low 16 bits
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(characterReferenceToUtf8(in, kCharsetUtf8), out) << in;
  // Text around references is not converted; a double-byte character after
  // the digits is dropped whole.
  EXPECT_EQ(characterReferenceToUtf8(kSjisA + "&#65" + kSjisA + "b", kCharsetShiftJis), kSjisA + "Ab");
}

TEST(StringFunctionsTest, FindOnlyOnCharacterBoundaries) {
  const std::string so = "\x83\x5c";  // ソ, trail byte "\"
  EXPECT_EQ(findOnCharBoundary("abcabc", "c", kCharsetUtf8), 2u);
  EXPECT_EQ(findOnCharBoundary("abcabc", "x", kCharsetUtf8), std::string::npos);
  EXPECT_EQ(findOnCharBoundary("abc", "", kCharsetUtf8), 0u);
  EXPECT_EQ(findOnCharBoundary(so + "\\", "\\", kCharsetShiftJis), 2u);
  EXPECT_EQ(findOnCharBoundary(so, "\\", kCharsetShiftJis), std::string::npos);
}

TEST(StringFunctionsTest, DateFormat) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  const std::pair<std::string, std::string> cases[] = {
      {"yyyy/MM/dd hh:mm:ss", "2024/03/05 07:08:09"},
      {"yy-M-d", "24-3-5"},
      {"h:m:s", "7:8:9"},
      {"yyyy yy", "2024 yy"},  // with "yyyy" present, "yy" is left alone
      {"MM M", "03 M"},
  };
  for (const auto& [pattern, out] : cases) EXPECT_EQ(formatDateTime(pattern, t, kCharsetUtf8), out) << pattern;
  // ギ is 0x83 0x4D in Shift_JIS: its trail byte is "M".
  const std::string gi = "\x83\x4d";
  EXPECT_EQ(formatDateTime(gi + "M", t, kCharsetShiftJis), gi + "3");
}

}  // namespace
}  // namespace velkora

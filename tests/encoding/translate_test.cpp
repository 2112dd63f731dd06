// translate(): every route between the encoding codes, the pairs that leave
// the text alone, and the engine-charset helpers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "encoding/charset.h"
#include "encoding/encoding.h"
#include "hex_text.h"

namespace velkora {
namespace {

using test::hexBytes;
using test::toHex;

// "aあ漢\n" in each encoding that can hold it.
const std::map<int, std::string>& samples() {
  // Built once, on the first call. The keys are encoding codes, so the route tests walk every
  // ordered pair of these seven, each code to itself included. JIS and ISO-2022-JP share the same
  // bytes here.
  static const std::map<int, std::string> kSamples = {
      {kEncodingShiftJis, hexBytes("61 82 A0 8A BF 0A")},
      {kEncodingJis, hexBytes("61 1B 24 42 24 22 34 41 1B 28 42 0A")},
      {kEncodingEucJp, hexBytes("61 A4 A2 B4 C1 0A")},
      {kEncodingIso2022Jp, hexBytes("61 1B 24 42 24 22 34 41 1B 28 42 0A")},
      {kEncodingUtf8, hexBytes("61 E3 81 82 E6 BC A2 0A")},
      {kEncodingUtf16Be, hexBytes("00 61 30 42 6F 22 00 0A")},
      {kEncodingUtf16Le, hexBytes("61 00 42 30 22 6F 0A 00")},
  };
  return kSamples;
}

// The expected value is just the target's sample, so a route passes only when its output matches
// byte for byte. Comparing hex strings makes a failure show which bytes differ.
TEST(Translate, EveryRouteBetweenTheJapaneseEncodings) {
  for (const auto& from : samples()) {
    for (const auto& to : samples()) {
      EXPECT_EQ(toHex(translate(from.second, from.first, to.first)), toHex(to.second))
          << from.first << " -> " << to.first;
    }
  }
}

TEST(Translate, HalfWidthKatakanaRoutes) {
  // ｱ: kept as half-width everywhere except in ISO-2022-JP, which has none.
  const std::map<int, std::string> kana = {
      {kEncodingShiftJis, hexBytes("B1")},
      {kEncodingJis, hexBytes("1B 28 49 31 1B 28 42")},
      {kEncodingEucJp, hexBytes("8E B1")},
      {kEncodingUtf8, hexBytes("EF BD B1")},
      {kEncodingUtf16Be, hexBytes("FF 71")},
      {kEncodingUtf16Le, hexBytes("71 FF")},
  };
  // Every source gives this full-width form when the target is ISO-2022-JP. The last check shows
  // that it comes back to UTF-8 as the full-width character, not as ｱ.
  const std::string iso = hexBytes("1B 24 42 25 22 1B 28 42");  // full-width ア
  for (const auto& from : kana) {
    for (const auto& to : kana) {
      EXPECT_EQ(toHex(translate(from.second, from.first, to.first)), toHex(to.second))
          << from.first << " -> " << to.first;
    }
    EXPECT_EQ(toHex(translate(from.second, from.first, kEncodingIso2022Jp)), toHex(iso)) << from.first;
  }
  EXPECT_EQ(toHex(translate(iso, kEncodingIso2022Jp, kEncodingUtf8)), "E3 82 A2");
}

// Converting to ASCII keeps the 7-bit characters and turns each of the two Japanese characters
// into a single "?", whatever the source encoding.
TEST(Translate, ToAndFromAscii) {
  for (const auto& from : samples()) {
    EXPECT_EQ(translate(from.second, from.first, kEncodingAscii), "a??\n") << from.first;
  }
  // From ASCII, a byte above 0x7F becomes "?" (00 3F) in the UTF-16 output.
  EXPECT_EQ(toHex(translate("a\xE3", kEncodingAscii, kEncodingUtf16Be)), "00 61 00 3F");
  EXPECT_EQ(toHex(translate("a", kEncodingAscii, kEncodingUtf16Le)), "61 00");
}

// The text mixes 7-bit bytes, a Shift_JIS pair, an escape sequence, NUL and FF, so any rewriting
// would show. The pairs cover UTF-32, unknown and out-of-range codes, each code to itself, ASCII
// to the 8-bit Japanese encodings and UTF-8, and ISO-2022-JP to JIS.
TEST(Translate, PairsWithoutARouteLeaveTheTextAlone) {
  const std::string text = hexBytes("61 82 A0 1B 24 42 00 FF");
  const int pairs[][2] = {
      {kEncodingUtf32Be, kEncodingUtf8}, {kEncodingUtf32Le, kEncodingShiftJis}, {kEncodingUtf8, kEncodingUtf32Be},
      {kEncodingUnknown, kEncodingUtf8}, {kEncodingShiftJis, kEncodingUnknown}, {1, kEncodingUtf8},
      {kEncodingShiftJis, kEncodingShiftJis}, {kEncodingUtf8, kEncodingUtf8}, {kEncodingAscii, kEncodingShiftJis},
      {kEncodingAscii, kEncodingJis}, {kEncodingAscii, kEncodingEucJp}, {kEncodingAscii, kEncodingIso2022Jp},
      {kEncodingAscii, kEncodingUtf8}, {kEncodingIso2022Jp, kEncodingJis}, {-3, 42},
  };
  for (const auto& pair : pairs) {
    EXPECT_EQ(translate(text, pair[0], pair[1]), text) << pair[0] << " -> " << pair[1];
  }
}

// These helpers take the engine's charset constants, not the encoding codes. UTF-8 to UTF-8
// returns the input unchanged, even a cut-off sequence.
TEST(Translate, EngineCharsetHelpers) {
  const std::string utf8 = samples().at(kEncodingUtf8);
  EXPECT_EQ(charsetToUtf8(samples().at(kEncodingShiftJis), kCharsetShiftJis), utf8);
  EXPECT_EQ(charsetToUtf8(samples().at(kEncodingEucJp), kCharsetEucJp), utf8);
  EXPECT_EQ(charsetToUtf8(utf8, kCharsetUtf8), utf8);
  EXPECT_EQ(utf8ToCharset(utf8, kCharsetShiftJis), samples().at(kEncodingShiftJis));
  EXPECT_EQ(utf8ToCharset(utf8, kCharsetEucJp), samples().at(kEncodingEucJp));
  EXPECT_EQ(utf8ToCharset("\xE3\x81", kCharsetUtf8), "\xE3\x81");  // passes through untouched
  EXPECT_EQ(sjisToUtf8(samples().at(kEncodingShiftJis)), utf8);
  EXPECT_EQ(utf8ToSjis(utf8), samples().at(kEncodingShiftJis));
  // Round trips through UTF-16 must give back the exact input, in both directions.
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(utf16ToSjis(sjisToUtf16(samples().at(kEncodingShiftJis))), samples().at(kEncodingShiftJis));
}

}  // namespace
}  // namespace velkora

// The streaming engines: replacement rules, pending input and flush, JIS
// shift modes and escapes, and that feeding input in pieces changes nothing.
#include "encoding/engines.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <typeinfo>

#include "encoding/encoding.h"
#include "hex_text.h"

namespace velkora {
namespace {

using namespace babel;
using test::hexBytes;
using test::toHex;

template <class Engine, class In>
auto oneShot(const In& input) {
  Engine engine;
  engine.process(input);
  engine.flush();
  return engine.take_output();
}

// Byte-to-byte conversions by engine name, for the tables below.
std::string runBytes(const std::string& engine, const std::string& input) {
  static const std::map<std::string, std::function<std::string(const std::string&)>> kEngines = {
      {"sjis>euc", oneShot<sjis_to_euc_engine, std::string>},
      {"euc>sjis", oneShot<euc_to_sjis_engine, std::string>},
      {"sjis>jis", oneShot<sjis_to_jis_engine, std::string>},
      {"euc>jis", oneShot<euc_to_jis_engine, std::string>},
      {"jis>sjis", oneShot<jis_to_sjis_engine, std::string>},
      {"jis>euc", oneShot<jis_to_euc_engine, std::string>},
      {"jis>iso", oneShot<jis_to_iso2022jp_engine, std::string>},
      {"sjis>iso", [](const std::string& s) { return translate(s, kEncodingShiftJis, kEncodingIso2022Jp); }},
  };
  return kEngines.at(engine)(input);
}

TEST(Engines, EdgeCasesToUtf16) {
  struct Case {
    const char* from;
    const char* input;
    const char* utf16;
  };
  const Case cases[] = {
      {"sjis", "82 A0 82", "3042 003F"},             // lone lead byte at the end
      {"sjis", "82 20", "003F 0020"},                // space is no trail: lead alone replaced
      {"sjis", "F0 40", "003F"},                     // user-defined area
      {"sjis", "81 60", "FF5E"},
      {"sjis", "B1 DF 80 A0 FD", "FF71 FF9F 0080 00A0 00FD"},
      {"sjis", "41 00 42", "0041 0000 0042"},        // NUL is an ordinary character
      {"utf8", "F0 9F 98 80", "D83D DE00"},
      {"utf8", "41 E3 81", "0041 003F 003F"},        // one replacement per pending byte
      {"utf8", "C0 AF ED A0 80", "002F D800"},       // overlong and surrogate values decode as they are
      {"utf8", "F8 88 80 80 80 FE 80", "003F 003F 003F"},  // above U+10FFFF, invalid leads
      {"utf8", "E3 41 81 82", "003F 0041 003F 003F"},      // broken sequence keeps the ASCII byte
      {"euc", "A4 A2 8E B1 8F B0 A1", "3042 FF71 4E02"},
      {"euc", "A4 41", "003F 0041"},                 // lead before ASCII: the ASCII byte survives
      {"euc", "A4", "003F"},
      {"euc", "8F B0", "003F 003F"},                 // 8F among the last two bytes stays pending
      {"utf16le", "41 00 42", "0041 003F"},          // odd trailing byte
      {"utf16be", "30 42", "3042"},
      {"ascii", "41 C1", "0041 003F"},
  };
  for (const Case& c : cases) {
    const std::string input = hexBytes(c.input);
    std::u16string out;
    const std::string from = c.from;
    if (from == "sjis") out = oneShot<sjis_cp932_to_unicode_engine>(input);
    if (from == "utf8") out = oneShot<utf8_to_unicode_engine>(input);
    if (from == "euc") out = oneShot<euc_to_unicode_engine>(input);
    if (from == "utf16le") out = oneShot<WORD_to_unicode_engine>(input);
    if (from == "utf16be") out = oneShot<cross_WORD_to_unicode_engine>(input);
    if (from == "ascii") out = oneShot<ansi_to_unicode_engine>(input);
    EXPECT_EQ(toHex(out), c.utf16) << c.from << ": " << c.input;
  }
}

TEST(Engines, EdgeCasesFromUtf16) {
  struct Case {
    const char* to;
    std::u16string input;
    const char* bytes;
  };
  const Case cases[] = {
      {"sjis", u"\uE000", ""},                        // private use is dropped
      {"euc", u"\uE000", ""},
      {"sjis", u"\u00A5\u203E", "3F 3F"},
      {"sjis", u"\u301C\uFF5E", "81 60 81 60"},       // both wave dashes write 8160
      {"sjis", u"\u2016\u2212\u00A2\u00A3\u00AC\u2014", "81 61 81 7C 81 91 81 92 81 CA 81 5C"},
      {"sjis", u"\u2170\uFF71", "EE EF B1"},
      {"sjis", u"\xD83D\xDE00", "3F 3F"},             // surrogates have no mapping
      {"euc", u"\u3042\uFF71\u4E02", "A4 A2 8E B1 8F B0 A1"},
      {"utf8", u"\xD83D\xDE00", "F0 9F 98 80"},
      {"utf8", u"\xDE00\x41", "ED B8 80 41"},         // a lone surrogate is written as itself
      {"utf8", u"\x41\xD83D", "41 3F"},               // high surrogate at the end: pending, then replaced
      {"utf16le", u"\u3042", "42 30"},
      {"utf16be", u"\u3042", "30 42"},
      {"ascii", u"A\u3042\uE000", "41 3F"},
  };
  for (const Case& c : cases) {
    std::string out;
    const std::string to = c.to;
    if (to == "sjis") out = oneShot<unicode_to_sjis_cp932_engine>(c.input);
    if (to == "euc") out = oneShot<unicode_to_euc_engine>(c.input);
    if (to == "utf8") out = oneShot<unicode_to_utf8_engine>(c.input);
    if (to == "utf16le") out = oneShot<unicode_to_WORD_engine>(c.input);
    if (to == "utf16be") out = oneShot<unicode_to_cross_WORD_engine>(c.input);
    if (to == "ascii") out = oneShot<unicode_to_ansi_engine>(c.input);
    EXPECT_EQ(toHex(out), c.bytes) << c.to << ": " << toHex(c.input);
  }
  EXPECT_EQ(toHex(sjisToUtf16(hexBytes("81 60"))), "FF5E");
}

TEST(Engines, ByteToByteCases) {
  struct Case {
    const char* engine;
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      // Shift_JIS -> EUC-JP.
      {"sjis>euc", "88 9F 82 A0 B1 41", "B0 A1 A4 A2 8E B1 41"},
      {"sjis>euc", "82 20", "3F 20"},
      {"sjis>euc", "F0 40 F9 FC", "3F 3F"},           // user-defined area: one "?" per character
      {"sjis>euc", "FC FC", "3F"},                    // unassigned IBM code
      {"sjis>euc", "82", "3F"},
      // EUC-JP -> Shift_JIS.
      {"euc>sjis", "B0 A1 A4 A2 8E B1 41", "88 9F 82 A0 B1 41"},
      {"euc>sjis", "A4 41", "3F 41"},
      {"euc>sjis", "8F B0 A1 A1 A1", "3F 81 40"},     // JIS X 0212 has no Shift_JIS form
      {"euc>sjis", "92 A1 A4 80", "3F 3F"},           // no JIS X 0208 code behind these pairs
      // Writing JIS.
      {"sjis>jis", "B6 DE 41", "1B 28 49 36 5E 1B 28 42 41"},
      {"sjis>jis", "82 A0 B1", "1B 24 42 24 22 1B 28 49 31 1B 28 42"},
      {"sjis>jis", "82 A0 82 20", "1B 24 42 24 22 1B 28 42 3F 20"},
      {"sjis>jis", "82 A0 F0 40", "1B 24 42 24 22 1B 28 42 3F"},
      {"sjis>jis", "82 A0 82", "1B 24 42 24 22 1B 28 42 3F"},  // back to ASCII before the replacement
      {"euc>jis", "8F B0 A1 A4 A2", "1B 24 28 44 30 21 1B 24 42 24 22 1B 28 42"},
      // Reading JIS.
      {"jis>sjis", "1B 24 42 24 22 1B 28 4A 41", "82 A0 41"},
      {"jis>sjis", "1B 28 49 31 5E 1B 28 42", "B1 DE"},
      {"jis>sjis", "0E 31 0F 41", "B1 41"},           // SO enters katakana, SI leaves
      {"jis>sjis", "1B 24 28 44 30 21 1B 28 42", "3F"},
      {"jis>sjis", "1B 24 42 24 22 0A 24", "82 A0 3F 3F"},  // a newline cannot be half a kanji
      {"jis>sjis", "1B 28 49 0A 61", "3F 3F"},        // nor a katakana
      {"jis>sjis", "1B 24", "3F 3F"},                 // escape cut off at the end
      {"jis>sjis", "1B 28 5A 41", "41"},              // unknown escape dropped
      {"jis>euc", "1B 24 28 44 30 21 1B 28 49 31 1B 28 42 41", "8F B0 A1 8E B1 41"},
      // JIS -> ISO-2022-JP.
      {"sjis>iso", "B6 DE", "1B 24 42 25 2C 1B 28 42"},
      {"sjis>iso", "CA DF B3 DE DC DE", "1B 24 42 25 51 25 74 25 6F 21 2B 1B 28 42"},
      {"jis>iso", "1B 28 49 31 1B 28 4A 41", "1B 24 42 25 22 1B 28 42 41"},  // ESC ( J leaves katakana
      {"jis>iso", "1B 28 49 0A 60 1B 28 42 41", "3F 3F 41"},
      {"jis>iso", "1B 24 28 44 30 21", "3F"},
      {"jis>iso", "0E 31 0F", "1B 24 42 25 22 1B 28 42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toHex(runBytes(c.engine, hexBytes(c.input))), c.output) << c.engine << ": " << c.input;
  }
}

// Feeding one unit at a time must give what one process() call gives: every
// engine keeps an unfinished character (or escape) pending across calls.
template <class Engine, class In>
void expectSameInPieces(const In& input) {
  Engine whole;
  whole.process(input);
  whole.flush();
  Engine pieces;
  for (size_t i = 0; i < input.size(); ++i) {
    pieces.process(input.substr(i, 1));
  }
  pieces.flush();
  EXPECT_EQ(pieces.output(), whole.output()) << typeid(Engine).name();
  EXPECT_TRUE(pieces.pending().empty());
}

TEST(Engines, InputInPiecesConvertsLikeWholeInput) {
  const std::string sjis = hexBytes("41 82 A0 88 9F B6 DE 82 20 FA 40 0A");
  const std::string euc = hexBytes("41 A4 A2 8E B6 8E DE 8F B0 A1 A4 41 0A");
  const std::string jis = hexBytes("41 1B 24 42 24 22 1B 28 49 36 5E 1B 24 28 44 30 21 0E 31 0F 1B 28 4A 0A");
  const std::string utf8 = hexBytes("41 E3 81 82 F0 9F 98 80 C3 A9 0A");
  const std::u16string utf16 = u"A\u3042\xD83D\xDE00\uFF76\uE000\u00A5";
  expectSameInPieces<sjis_cp932_to_unicode_engine>(sjis);
  expectSameInPieces<euc_to_unicode_engine>(euc);
  expectSameInPieces<utf8_to_unicode_engine>(utf8);
  expectSameInPieces<WORD_to_unicode_engine>(utf8);
  expectSameInPieces<cross_WORD_to_unicode_engine>(utf8);
  expectSameInPieces<unicode_to_utf8_engine>(utf16);
  expectSameInPieces<unicode_to_sjis_cp932_engine>(utf16);
  expectSameInPieces<unicode_to_euc_engine>(utf16);
  expectSameInPieces<sjis_to_euc_engine>(sjis);
  expectSameInPieces<sjis_to_jis_engine>(sjis);
  expectSameInPieces<euc_to_sjis_engine>(euc);
  expectSameInPieces<euc_to_jis_engine>(euc);
  expectSameInPieces<jis_to_sjis_engine>(jis);
  expectSameInPieces<jis_to_euc_engine>(jis);
  expectSameInPieces<jis_to_iso2022jp_engine>(jis);
}

TEST(Engines, PendingInputWaitsForTheRestOfTheCharacter) {
  utf8_to_unicode_engine engine;
  engine.process(hexBytes("41 E3 81"));
  EXPECT_EQ(toHex(engine.output()), "0041");
  EXPECT_EQ(toHex(engine.pending()), "E3 81");
  engine.process(hexBytes("82"));
  EXPECT_EQ(toHex(engine.output()), "0041 3042");
  EXPECT_TRUE(engine.pending().empty());

  // A kana waits for a possible voiced mark in the next piece.
  jis_to_iso2022jp_engine iso;
  iso.process(hexBytes("1B 28 49 36"));
  iso.process(hexBytes("5E 1B 28 42"));
  iso.flush();
  EXPECT_EQ(toHex(iso.output()), "1B 24 42 25 2C 1B 28 42");

  iso.clear();
  EXPECT_TRUE(iso.output().empty());
  iso.process(hexBytes("41"));
  iso.flush();
  EXPECT_EQ(toHex(iso.output()), "41");
}

TEST(Engines, LongInputCrossesRoundsIntact) {
  // Long enough for many 1024-unit rounds, with escapes landing on round
  // boundaries: 2-byte kanji alternating with 1-byte ASCII in JIS output.
  std::string sjis;
  std::string expectedJis;
  for (int i = 0; i < 3000; ++i) {
    sjis += hexBytes("8A BF 41");
    expectedJis += hexBytes("1B 24 42 34 41 1B 28 42 41");
  }
  EXPECT_EQ(translate(sjis, kEncodingShiftJis, kEncodingJis), expectedJis);
  const std::string utf8 = sjisToUtf8(sjis);
  ASSERT_EQ(utf8.size(), 3000u * 4u);
  EXPECT_EQ(utf8ToSjis(utf8), sjis);
  EXPECT_EQ(translate(expectedJis, kEncodingJis, kEncodingShiftJis), sjis);
}

}  // namespace
}  // namespace velkora

// The mapping tables checked code by code: Shift_JIS against references
// written straight from Python's cp932 codec (tests/data/encoding/, made by
// tools/encoding/gen_code_tables.py), and EUC-JP, JIS and the direct engines
// against the Shift_JIS mapping they must agree with.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "encoding/encoding.h"
#include "hex_text.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::hexBytes;
using test::toHex;

// "XXXX YYYY" lines (hex key, hex value); '#' lines are comments.
std::map<unsigned, std::string> readReference(const std::string& name) {
  std::map<unsigned, std::string> table;
  const std::string text = test::readFile(test::testDataPath("encoding/" + name));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    table[static_cast<unsigned>(std::stoul(line.substr(0, space), nullptr, 16))] = line.substr(space + 1);
  }
  return table;
}

// "3042" -> "30 42", the form toHex() gives for UTF-16BE bytes.
std::string spaced(const std::string& unit) { return unit.substr(0, 2) + " " + unit.substr(2); }

std::string sjisPair(unsigned code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

bool isValidTrail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

TEST(Cp932Table, EveryDoubleByteCodeDecodesAsPythonCp932) {
  const auto reference = readReference("cp932_reference.txt");
  ASSERT_EQ(reference.size(), 7724u);
  size_t unmapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!isValidTrail(trail)) continue;
      const unsigned code = lead << 8 | trail;
      const auto it = reference.find(code);
      const std::string expected = it != reference.end() ? it->second : "003F";
      unmapped += it == reference.end();
      ASSERT_EQ(toHex(sjisToUtf16(sjisPair(code))), expected) << std::hex << code;
    }
  }
  // 1,880 user-defined codes plus the unassigned ones of the other leads.
  EXPECT_EQ(unmapped, 60u * 188u - 7724u);
}

TEST(Cp932Table, EveryCharacterEncodesAsWindowsDoes) {
  const auto reference = readReference("cp932_reverse_reference.txt");
  for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
    const std::u16string text(1, static_cast<char16_t>(u));
    const auto it = reference.find(u);
    std::string expected = "3F";
    if (it != reference.end()) {
      expected = it->second.size() == 4 ? spaced(it->second) : it->second;
    } else if (u >= 0xE000 && u <= 0xF8FF) {
      expected = "";  // private use is dropped
    }
    ASSERT_EQ(toHex(utf16ToSjis(text)), expected) << std::hex << u;
  }
}

// Every Shift_JIS character reaches EUC-JP and JIS by the direct engines as
// the same character that the UTF-16 route gives, and comes back to a code
// of the same character.
TEST(CodeTables, DirectRoutesKeepEveryShiftJisCharacter) {
  const auto reference = readReference("cp932_reference.txt");
  for (const auto& entry : reference) {
    const std::string sjis = sjisPair(entry.first);
    const std::u16string unicode = sjisToUtf16(sjis);
    const std::string euc = translate(sjis, kEncodingShiftJis, kEncodingEucJp);
    ASSERT_EQ(toHex(translate(euc, kEncodingEucJp, kEncodingUtf16Be)), spaced(entry.second))
        << std::hex << entry.first << " euc " << toHex(euc);
    ASSERT_EQ(sjisToUtf16(translate(euc, kEncodingEucJp, kEncodingShiftJis)), unicode) << std::hex << entry.first;
    const std::string jis = translate(sjis, kEncodingShiftJis, kEncodingJis);
    ASSERT_EQ(sjisToUtf16(translate(jis, kEncodingJis, kEncodingShiftJis)), unicode) << std::hex << entry.first;
    ASSERT_EQ(translate(jis, kEncodingJis, kEncodingEucJp), euc) << std::hex << entry.first;
  }
}

TEST(CodeTables, EucTwoByteCodesRoundTripThroughUtf16) {
  for (unsigned lead = 0xA1; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      const std::string euc = sjisPair(lead << 8 | trail);
      const std::string utf16 = translate(euc, kEncodingEucJp, kEncodingUtf16Be);
      if (utf16 == hexBytes("00 3F")) continue;
      // Where a character has several codes the lowest comes back.
      const std::string back = translate(utf16, kEncodingUtf16Be, kEncodingEucJp);
      ASSERT_LE(back, euc) << toHex(euc);
      ASSERT_EQ(translate(back, kEncodingEucJp, kEncodingUtf16Be), utf16) << toHex(euc);
    }
  }
}

TEST(CodeTables, EucChoices) {
  struct Case {
    const char* euc;
    const char* utf16be;
  };
  const Case cases[] = {
      // Code page 932 choices over plain JIS X 0208.
      {"A1 C1", "FF 5E"}, {"A1 C2", "22 25"}, {"A1 DD", "FF 0D"}, {"A1 F1", "FF E0"},
      {"A1 F2", "FF E1"}, {"A2 CC", "FF E2"}, {"A1 BD", "20 15"},
      {"AD A1", "24 60"},        // NEC row 13: circled digit one
      {"F9 A1", "7E 8A"},        // NEC-selected IBM extension
      {"FC F1", "21 70"},        // small Roman numeral one
      {"8E B1", "FF 71"},        // half-width katakana
      {"8F B0 A1", "4E 02"},     // JIS X 0212
      {"8F A2 B7", "00 7E"},     // JIS X 0212 tilde
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toHex(translate(hexBytes(c.euc), kEncodingEucJp, kEncodingUtf16Be)), c.utf16be) << c.euc;
  }
  const Case reverse[] = {
      {"A2 E2", "22 52"},     // also AD F0: the lowest two-byte code wins
      {"FC F1", "21 70"},
      {"8F B0 A1", "4E 02"},
      {"3F", "30 1C"},        // JIS-style wave dash: EUC keeps only FF5E
      {"", "E0 00"},          // private use is dropped
  };
  for (const Case& c : reverse) {
    EXPECT_EQ(toHex(translate(hexBytes(c.utf16be), kEncodingUtf16Be, kEncodingEucJp)), c.euc) << c.utf16be;
  }
}

TEST(CodeTables, IbmExtensionsBetweenShiftJisAndEuc) {
  struct Case {
    const char* sjis;
    const char* euc;
  };
  const Case cases[] = {
      {"FA 5C", "F9 A1"},  // 纊: IBM code <-> NEC-selected row
      {"FA 40", "FC F1"},  // ⅰ
      {"FA 4A", "AD B5"},  // Ⅰ: no NEC-selected code, so NEC row 13
      {"FA 5B", "A2 E8"},  // ∵: JIS X 0208
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toHex(translate(hexBytes(c.sjis), kEncodingShiftJis, kEncodingEucJp)), c.euc) << c.sjis;
  }
  // EUC rows F9-FC come back as the IBM codes, as Windows writes them.
  EXPECT_EQ(toHex(translate(hexBytes("F9 A1 FC F1"), kEncodingEucJp, kEncodingShiftJis)), "FA 5C FA 40");
  EXPECT_EQ(toHex(translate(hexBytes("1B 24 42 79 21 1B 28 42"), kEncodingJis, kEncodingShiftJis)), "FA 5C");
  // NEC-selected Shift_JIS codes take the same way.
  EXPECT_EQ(toHex(translate(hexBytes("ED 40"), kEncodingShiftJis, kEncodingEucJp)), "F9 A1");
}

}  // namespace
}  // namespace velkora

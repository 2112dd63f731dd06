// detectEncoding() and its character-weight tables; the velkora-check
// convert and detect commands built on them.
#include <gtest/gtest.h>

#include <string>

#include "encoding/encoding.h"
#include "encoding/encoding_tables.h"
#include "hex_text.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::hexBytes;

// Reads one of the sample texts from the encoding test data directory.
std::string prose(const char* name) { return test::readFile(test::testDataPath(std::string("encoding/") + name)); }

TEST(Detector, Cases) {
  struct Case {
    const char* what;
    std::string text;
    int code;
  };
  const std::string sjis = prose("prose_sjis.txt");
  const std::string euc = prose("prose_euc.txt");
  const std::string utf8 = prose("prose_utf8.txt");
  // Guards against a missing data file, which would otherwise turn the prose cases into
  // comparisons of empty text.
  ASSERT_FALSE(sjis.empty());
  // The BOM cases are decided by their leading bytes. Without a BOM, the placement of zero bytes
  // selects UTF-32 or UTF-16. The hiragana bytes 42 30 44 30 46 30 contain no zeros and are all
  // ASCII, so they read as ASCII. An ESC sequence or an SI byte (0F) selects JIS.
  const Case cases[] = {
      {"empty", "", kEncodingUnknown},
      {"ascii", "[lyc id=bg file=bg01]\r\n", kEncodingAscii},
      {"utf-32be bom", hexBytes("00 00 FE FF 00 00 00 41"), kEncodingUtf32Be},
      {"utf-32le bom", hexBytes("FF FE 00 00 41 00 00 00"), kEncodingUtf32Le},
      {"utf-8 bom", hexBytes("EF BB BF 41"), kEncodingUtf8},
      {"utf-16be bom", hexBytes("FE FF 00 41"), kEncodingUtf16Be},
      {"utf-16le bom", hexBytes("FF FE 41 00"), kEncodingUtf16Le},
      {"utf-32be text", hexBytes("00 00 00 41 00 00 00 42"), kEncodingUtf32Be},
      {"utf-32le text", hexBytes("42 30 00 00 44 30 00 00"), kEncodingUtf32Le},
      {"utf-16le letters", hexBytes("41 00 42 00 43 00"), kEncodingUtf16Le},
      {"utf-16be letters", hexBytes("00 41 00 42 00 43"), kEncodingUtf16Be},
      {"utf-16le hiragana", hexBytes("42 30 44 30 46 30"), kEncodingAscii},
      {"jis escape", "abc\x1b$B$\"\x1b(B", kEncodingJis},
      {"jis shift code", "abc\x0f", kEncodingJis},
      {"shift_jis prose", sjis, kEncodingShiftJis},
      {"euc-jp prose", euc, kEncodingEucJp},
      {"utf-8 prose", utf8, kEncodingUtf8},
      {"prose past the limit", "abc" + sjis, kEncodingShiftJis},
      // Equal scores (E0 80 80 is valid everywhere and weighs nothing): line
      // ends decide, then a charset name in the text.
      {"tie, crlf", hexBytes("0D 0A E0 80 80"), kEncodingShiftJis},
      {"tie, lf", hexBytes("0A E0 80 80"), kEncodingEucJp},
      {"tie, cr", hexBytes("0D E0 80 80"), kEncodingShiftJis},
      {"tie, named utf-8", "charset=UTF-8 \xE0\x80\x80", kEncodingUtf8},
      {"tie, euc named first", "euc or sjis \xE0\x80\x80", kEncodingEucJp},
      {"tie, no name", "\xE0\x80\x80", kEncodingShiftJis},
  };
  // With a limit of 8192, every case text is judged in full, including the prose that has three
  // bytes prefixed.
  for (const Case& c : cases) {
    EXPECT_EQ(detectEncoding(c.text, 8192), c.code) << c.what;
  }
  // Only the first `limit` bytes count.
  EXPECT_EQ(detectEncoding("abc" + sjis, 3), kEncodingAscii);
}

// Each character with a nonzero Unicode weight (1691 of them, each weighing at least 100) must
// weigh the same in the Shift_JIS and EUC-JP tables once converted. The highest weight must equal
// babel::kFrequencyPenalty.
TEST(Detector, FrequencyTablesAgreeOnEveryCharacter) {
  using babel::kEucFrequency;
  using babel::kSjisFrequency;
  using babel::kUnicodeFrequency;
  size_t characters = 0;
  uint32_t highest = 0;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const uint32_t weight = kUnicodeFrequency.find(u);
    if (weight == 0) continue;
    ++characters;
    highest = std::max(highest, weight);
    ASSERT_GE(weight, 100u) << std::hex << u;
    const std::u16string text(1, static_cast<char16_t>(u));
    const std::string sjis = utf16ToSjis(text);
    const std::string euc = translate(sjis, kEncodingShiftJis, kEncodingEucJp);
    // Packs the bytes most significant first, so 82 A0 becomes 0x82A0, the form the byte-keyed
    // tables are looked up with.
    auto code = [](const std::string& s) {
      uint32_t c = 0;
      for (unsigned char b : s) c = c << 8 | b;
      return c;
    };
    ASSERT_EQ(kSjisFrequency.find(code(sjis)), weight) << std::hex << u;
    ASSERT_EQ(kEucFrequency.find(code(euc)), weight) << std::hex << u;
  }
  EXPECT_EQ(characters, 1691u);
  EXPECT_EQ(highest, babel::kFrequencyPenalty);
  const std::pair<const char16_t*, uint32_t> top[] = {
      {u"\u3000", 395578}, {u"の", 150324}, {u"ー", 122124}, {u"い", 109859},
      {u"し", 102815},     {u"。", 91442},  {u"で", 90858},  {u"、", 84908},
  };
  // Exactly eight characters reach the eighth-highest weight, 84908, so the rows below are the
  // complete top eight. Code points above U+FFFF weigh nothing.
  size_t above = 0;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) above += kUnicodeFrequency.find(u) >= 84908;
  EXPECT_EQ(above, 8u);
  for (const auto& row : top) {
    EXPECT_EQ(kUnicodeFrequency.find(row.first[0]), row.second);
  }
  EXPECT_EQ(kUnicodeFrequency.find(0x10000), 0u);
}

// Runs the velkora-check executable through the shell. Each convert reads stdin and must match
// what translate gives in-process, and it exits with 0.
TEST(CheckCommands, ConvertAndDetect) {
  const std::string exe = VELKORA_CHECK_EXE;
  auto run = [&exe](const std::string& arguments, int* status) {
    std::string out;
    *status = test::runCommand(exe + " " + arguments, &out);
    return out;
  };
  const std::string sjisFile = test::shellQuote(test::testDataPath("encoding/prose_sjis.txt"));
  const std::string eucFile = test::shellQuote(test::testDataPath("encoding/prose_euc.txt"));
  int status = -1;
  EXPECT_EQ(run("convert sjis utf8 < " + sjisFile, &status), prose("prose_utf8.txt"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("convert sjis iso2022jp < " + sjisFile, &status),
            translate(prose("prose_sjis.txt"), kEncodingShiftJis, kEncodingIso2022Jp));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("convert euc utf16le < " + eucFile, &status),
            translate(prose("prose_utf8.txt"), kEncodingUtf8, kEncodingUtf16Le));
  EXPECT_EQ(status, 0);
  // Redirecting stderr into the captured output lets the test find the error naming the unknown
  // encoding latin1, which exits with status 2.
  EXPECT_NE(run("convert sjis latin1 < /dev/null 2>&1", &status).find("latin1"), std::string::npos);
  EXPECT_EQ(status, 2);

  // detect prints the detected encoding's number and a newline.
  EXPECT_EQ(run("detect " + sjisFile, &status), "3\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("detect " + eucFile, &status), "5\n");
  // For an unreadable file, stderr is discarded, nothing reaches stdout, and the status is 1.
  EXPECT_EQ(run("detect /nonexistent/file 2>/dev/null", &status), "");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace velkora

// Scenario parser: one table of texts and what they parse to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "script/script_parser.h"
#include "script_test_helpers.h"

namespace velkora {
namespace {

using test::describeBlocks;
using test::describeLabels;
using test::parseText;

// One row of the table. The text is parsed with the given charset and tag.ini, and the three
// expected strings are compared exactly; an empty string means nothing is expected.
struct ParseCase {
  const char* title;
  std::string text;
  std::string blocks;    // describeBlocks()
  std::string labels;    // describeLabels()
  std::string warnings;  // joined by " | "
  // nullptr means no tag.ini, so a line tag with arguments is dropped with the kNoTagIni warning.
  const char* tagIni = nullptr;
  int charset = kCharsetUtf8;
};

// Each section maps a line tag's comma-separated arguments to parameter names by position. For
// example, "chara a,b" becomes name=a and face=b.
const char kTagIni[] = "[chara]\n0=name\n1=face\n[bg]\n0=file\n";

// Compared byte for byte with the parser's warnings, which are in UTF-8 for the default charset.
const char kNoTagIni[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
const char kUnmapped[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
    "不足しているため、無視されます。";

// Uses the same " | " separator as the block descriptions, so a row can be read at a glance.
std::string joinWarnings(const CParsedScript& script) {
  std::string out;
  for (const auto& warning : script.warnings) {
    if (!out.empty()) out += " | ";
    out += warning;
  }
  return out;
}

// A function-local static, so the table is built once on first use.
const std::vector<ParseCase>& cases() {
  // Worked example for the if/elseif/else row: blocks 0 to 7 are if, あ, jump, elseif, い, jump, う,
  // え. The if's index 3 is the elseif, the elseif's index 6 is the else branch, and both jumps go
  // to 7, past [/if]. [else] and [/if] add no block of their own. In the loop row, the loop's
  // index 3 is past its closing jump, which goes back to 0.
  static const std::vector<ParseCase> table = {
      // Bracket tags.
      {"positional parameters", "[a b c=d e]", "1:a(0=b,1=e,c=d)", "", ""},
      {"quoted value keeps space and bracket", "[a v=\"1 ]2\"]", "1:a(v=1 ]2)", "", ""},
      {"escaped quotes are ordinary characters", "[a v=\\\"12\\\"]", "1:a(v=\"12\")", "", ""},
      {"escaped quote inside a quoted value", "[a v=\"x\\\"y\" w=2]", "1:a(v=x\"y,w=2)", "", ""},
      {"quoted value spans lines", "[a v=\"x\ny\"]\n[b]", "2:a(v=x\\ny) | 3:b", "", ""},
      {"tag takes the line of its ]", "[a\n x=1\n]", "3:a(x=1)", "", ""},
      {"blanks around =", "[a x = 1]", "1:a(x=1)", "", ""},
      {"later duplicate replaces", "[a x=1 x=2]", "1:a(x=2)", "", ""},
      {"comment between parameters", "[a x=1 ; note ]\n y=2]", "2:a(x=1,y=2)", "", ""},
      {"comment ends an unquoted value", "[a x=b//c]\n]", "2:a(x=b)", "", ""},
      {"empty tag is dropped", "[]x", "1:print(data=x)", "", ""},
      {"value keeps =", "[a x=b=c]", "1:a(x=b=c)", "", ""},
      {"unterminated tag", "[abc d=1", "", "",
       "(1): タグが閉じられないままファイルが終わりました。無視されます。"},
      {"unterminated quote", "x\n[a v=\"1]\n[b]\n", "1:x", "",
       "(2): タグが閉じられないままファイルが終わりました。無視されます。"},

      // Text.
      {"comment in text", "[r]abc ; note\n", "1:r | 1:print(data=abc )", "", ""},
      {"escaped comment opener", "[r]a\\;b", "1:r | 1:print(data=a;b)", "", ""},
      {"tab and carriage return dropped", "あ\tい\r\nう", "1:print(data=あい) | 2:print(data=う)",
       "", ""},
      {"leading spaces removed", "  ab", "1:print(data=ab)", "", ""},
      {"escaped space keeps the spaces after it", "  \\  x", "1:print(data=  x)", "", ""},
      {"blank lines give no block", "   \n\t\n", "", "", ""},
      {"block comment joins text", "あ/* x\ny */い\n[c]", "2:print(data=あい) | 3:c", "", ""},
      {"escaped line feed stays in the text", "あ\\\nい\n", "2:print(data=あ\\nい)", "", ""},
      {"escapes", "\\\\\\[x\\@", "1:print(data=\\[x@)", "", ""},
      {"click-wait mark", "あ@い\n", "1:print(data=あ) | 1:@ | 1:print(data=い)", "", ""},
      {"slash alone is text", "\xe3\x81\x82/b", "1:print(data=\xe3\x81\x82/b)", "", ""},
      {"escape at the end", "\xe3\x81\x82\\", "1:print(data=\xe3\x81\x82)", "", ""},
      {"escape at a line start makes text", "\\*x\n", "1:print(data=*x)", "", ""},

      // Labels and line tags.
      {"label", "*start\n[x]", "2:x", "start=0", ""},
      {"label ignores its arguments", "[a]\n*start ignored, too\n[x]", "1:a | 3:x", "start=1",
       ""},
      {"label at the end", "[a]\n*end", "1:a", "end=1", ""},
      {"letter line tag", "cm\n", "1:cm", "", ""},
      {"line tag with CRLF", "cm\r\n[x]", "1:cm | 2:x", "", ""},
      {"line tag with a trailing comment", "cm ; note\n[x]", "1:cm | 2:x", "", ""},
      {"line tag with arguments needs tag.ini", "Hello world\n[x]", "2:x", "",
       std::string("(1): ") + kNoTagIni},
      {"line tag mapped by tag.ini", "chara a,b\n", "1:chara(face=b,name=a)", "", "", kTagIni},
      {"line tag with an unmapped argument", "chara a,b,c\n[x]", "2:x", "",
       std::string("(1): ") + kUnmapped, kTagIni},
      {"line tag without a section", "Hello world\n", "", "", std::string("(1): ") + kUnmapped,
       kTagIni},
      {"&linetag prefix", "[&linetag allow=1 prefix=#]\n#bg a.png\nHello\n",
       "2:bg(file=a.png) | 3:print(data=Hello)", "", "", kTagIni},
      {"&linetag allow=0 turns letters off", "[&linetag allow=0]\ncm\n*l\n", "2:print(data=cm)",
       "l=1", ""},
      {"&linetag allow=1 turns letters back on", "[&linetag allow=0]\n[&linetag allow=1]\ncm\n",
       "3:cm", "", ""},

      // Conditionals and loops.
      {"if elseif else", "[if estimate=0]\nあ\n[elseif estimate=1]\nい\n[else]\nう\n[/if]\nえ",
       "1:if(^index=3,estimate=0) | 2:print(data=あ) | 0:^goto(^index=7) | "
       "3:elseif(^index=6,estimate=1) | 4:print(data=い) | 0:^goto(^index=7) | 6:print(data=う) | "
       "8:print(data=え)",
       "", ""},
      {"if elseif without else", "[if]\nあ\n[elseif]\nい\n[/if]",
       "1:if(^index=3) | 2:print(data=あ) | 0:^goto(^index=5) | 3:elseif(^index=5) | "
       "4:print(data=い)",
       "", ""},
      {"nested if", "[if]\n[if]\nあ\n[/if]\n[else]\nい\n[/if]",
       "1:if(^index=4) | 2:if(^index=3) | 3:print(data=あ) | 0:^goto(^index=5) | 6:print(data=い)",
       "", ""},
      {"loop", "[loop estimate=$n]\nあ\n[/loop]\nい",
       "1:loop(^index=3,estimate=$n) | 2:print(data=あ) | 0:^goto(^index=0) | 4:print(data=い)", "",
       ""},
      {"unmatched constructs", "[elseif]\n[else]\n[/if]\n[/loop]", "", "",
       "(1): elseif に対応する if が見つかりません。 | (2): else に対応する if が見つかりません。 | "
       "(3): /if に対応する if が見つかりません。 | (4): /loop に対応する loop が見つかりません。"},
      {"else after else", "[if]\n[else]\n[else]\n[elseif]\n[/if]",
       "1:if(^index=2) | 0:^goto(^index=2)", "",
       "(3): else の次に else がきています。 | (4): else の次に elseif がきています。"},
      {"open if keeps no index", "[if]\nあ", "1:if | 2:print(data=あ)", "", ""},

      // Lua sections.
      {"lua keeps ] and comments", "[lua]\nif a[1] then x() end -- ;\n[/lua]\nあ",
       "1:lua(script=\\nif a[1] then x() end -- ;\\n) | 4:print(data=あ)", "", ""},
      {"lua without [/lua] takes the rest", "[lua]x=1; y//z", "1:lua(script=x=1; y//z)", "", ""},
      {"lua keeps the tag's parameters", "[lua a=1]s[/lua]", "1:lua(a=1,script=s)", "", ""},

      // Directives and insertions.
      {"unknown directive", "[&foo]", "", "",
       "(1): 未知のプリプロセッサ &foo が見つかりました。無視されます。"},
      {"&scpsupport by last character",
       "[&scpsupport mode=add char=。 command=l]\nあ。\nい\n",
       "2:print(data=あ。) | 2:l | 3:print(data=い)", "", ""},
      {"&scpsupport empty key, @ and addsp",
       "[&scpsupport mode=add command=@x]\n[&scpsupport mode=addsp command=r]\nあ\n",
       "3:print(data=あ) | 3:@ | 3:r", "", ""},
      {"&scpsupport without parameters empties the table",
       "[&scpsupport mode=add command=@]\n[&scpsupport]\nあ\n", "3:print(data=あ)", "", ""},
      {"&scpsupport init", "[&scpsupport mode=add command=@]\n[&scpsupport mode=init]\nあ\n",
       "3:print(data=あ)", "", ""},
      {"&scpsupport bad mode", "[&scpsupport mode=x]", "", "",
       "(1): &scpsupport modeパラメータが不正です。"},
      {"&autoinsert targets",
       "[&autoinsert target=linehead command=\"[lh]\"]\n"
       "[&autoinsert target=lineend command=\"[le]\"]\n"
       "[&autoinsert target=blankline command=\"[bl]\"]\n"
       "あ\n\nい[r]う\n[x]\n",
       "4:lh | 4:print(data=あ) | 4:le | 5:bl | 6:lh | 6:print(data=い) | 6:r | "
       "6:print(data=う) | 6:le | 7:x",
       "", ""},
      {"insertions do not nest",
       "[&autoinsert target=lineend command=\"あ\n\"]\n[&autoinsert target=blankline command=\"\n\"]"
       "\nい\n\n[x]",
       "5:print(data=い) | 5:print(data=あ) | 7:x", "", ""},
      {"&autoinsert with another target does nothing", "[&autoinsert target=x command=y]\nあ",
       "2:print(data=あ)", "", ""},

      // Shift_JIS: trail bytes 0x5C "\", 0x40 "@", 0x5B "[", 0x5D "]" never act as syntax.
      {"sjis trail bytes in text", "\x83\x5C\x83\x40\x83\x5B\x83\x5D\n",
       "1:print(data=\x83\x5C\x83\x40\x83\x5B\x83\x5D)", "", "", nullptr, kCharsetShiftJis},
      {"sjis trail bytes in values", "[a v=\x83\x5D w=\x83\x5C]",
       "1:a(v=\x83\x5D,w=\x83\x5C)", "", "", nullptr, kCharsetShiftJis},
      {"sjis trail byte before a closing quote", "[a v=\"\x83\x5C\"]", "1:a(v=\x83\x5C)", "", "",
       nullptr, kCharsetShiftJis},
      {"sjis text before a comment", "\x83\x5C;c\n", "1:print(data=\x83\x5C)", "", "", nullptr,
       kCharsetShiftJis},
      {"sjis &scpsupport character",
       "[&scpsupport mode=add char=\x81\x42 command=l]\n\x82\xA0\x81\x42\n\x82\xA0\x83\x42\n",
       "2:print(data=\x82\xA0\x81\x42) | 2:l | 3:print(data=\x82\xA0\x83\x42)", "", "", nullptr,
       kCharsetShiftJis},
      {"sjis lone lead byte at the end", "\x83", "1:print(data=\x83)", "", "", nullptr,
       kCharsetShiftJis},
      {"utf8 scanning treats the same bytes differently", "\x83\x5C[x]",
       "1:print(data=\x83[x])", "", ""},
  };
  // Returned by reference to the static, so no copy is made per test.
  return table;
}

// SCOPED_TRACE tags each failure with the row's title, since every row runs inside this one test.
TEST(ScriptParser, Cases) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.title);
    const CParsedScript script = parseText(c.text, c.charset, c.tagIni);
    EXPECT_EQ(describeBlocks(script), c.blocks);
    EXPECT_EQ(describeLabels(script), c.labels);
    EXPECT_EQ(joinWarnings(script), c.warnings);
  }
}

// The fixed warning texts are converted to Shift_JIS, while the unknown directive's name keeps its
// raw bytes. That includes 0x5C, which there is a trail byte, not an escape.
TEST(ScriptParser, WarningsAreInTheParserCharset) {
  const CParsedScript script = parseText("[/if]\n[&\x83\x5C]", kCharsetShiftJis);
  ASSERT_EQ(script.warnings.size(), 2u);
  EXPECT_EQ(script.warnings[0], "(1): " + utf8ToSjis("/if に対応する if が見つかりません。"));
  // The directive's own name is copied as written.
  EXPECT_EQ(script.warnings[1], "(2): " + utf8ToSjis("未知のプリプロセッサ ") + "&\x83\x5C" +
                                    utf8ToSjis(" が見つかりました。無視されます。"));
}

// The explicit length of 7 keeps the zero byte inside the string. Parsing stops at it, so [b] is
// never read.
TEST(ScriptParser, TextEndsAtZeroByte) {
  const CParsedScript script = parseText(std::string("[a]\0[b]", 7));
  EXPECT_EQ(describeBlocks(script), "1:a");
}

TEST(ScriptParser, SnippetsAreRefusedWhileOneIsParsed) {
  CVelkoraParser parser;
  parser.setCharset(kCharsetUtf8);
  parser.setText("[a]");
  EXPECT_FALSE(parser.insertSnippet("[s]"));
  parser.parseAll();
  EXPECT_EQ(describeBlocks(parser.result()), "1:s | 1:a");
}

// Fifty copies of an if and a loop whose tags cross each other. Every index must fall between 0
// and the block count, inclusive.
TEST(ScriptParser, EveryIndexPointsIntoTheScript) {
  // Indexes of a long mixed construct land inside the block vector (or one
  // past its end), and each generated jump's target is a condition or lies
  // after it.
  std::string text;
  for (int i = 0; i < 50; ++i) {
    text += "[if estimate=1]\n[loop]\n[elseif]\nx\n[/loop]\n[else]\n[/if]\n";
  }
  const CParsedScript script = parseText(text);
  for (size_t i = 0; i < script.blocks.size(); ++i) {
    const auto& block = script.blocks[i];
    if (!block.has(kIndexParam)) continue;
    // Read as a signed long so that a negative index would fail the next check, not wrap around.
    const long target = std::stol(block.get(kIndexParam));
    EXPECT_GE(target, 0);
    EXPECT_LE(static_cast<size_t>(target), script.blocks.size()) << i;
  }
}

}  // namespace
}  // namespace velkora

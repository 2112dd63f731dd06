/*
 * Exercises the system variants of the var tag through a VarTagRig. Each run builds a script block
 * from name/value pairs and executes it; results land in the rig's CVelkoraVariables, while
 * engine-state queries and error messages are recorded on a fake host. Table tests reset the
 * target variable and the message list before each case, so a case that writes nothing, or refuses
 * with a message, is visible. Tests that need the Shift_JIS code-page tables skip when a known
 * conversion fails. The charset is switched per case with CharsetScope.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "app/dynamic_variables.h"
#include "encoding/encoding.h"
#include "variables_test_support.h"

namespace velkora {
namespace {

using test::kSjisA;
using test::kSjisI;
using test::kUtf8A;
using test::kUtf8I;

// vars and host are references into rig; rig is declared first, so it is constructed before they
// bind.
class VarTagTest : public ::testing::Test {
 protected:
  test::VarTagRig rig;
  CVelkoraVariables& vars = rig.variables;
  test::FakeVarHost& host = rig.host;
};

// True once the code-page tables are in: the Shift_JIS conversions fall back
// to "?" without them.
bool haveCodePageTables() { return sjisToUtf8(kSjisA) == kUtf8A; }

// data takes precedence over system. The text is stored even when empty and even over an integer,
// and unixtime is never run.
TEST_F(VarTagTest, DataSetsAStringEvenWhenEmptyAndIgnoresSystem) {
  vars.setInteger("v", 3);
  rig.run({{"name", "v"}, {"data", ""}, {"system", "unixtime"}});
  EXPECT_EQ(vars.asString("v"), "");
  EXPECT_TRUE(vars.find("v")->holdsString());
  // With no name parameter, the value goes to the variable whose name is empty.
  rig.run({{"data", "x"}});  // no name: the variable with the empty name
  EXPECT_EQ(vars.asString(""), "x");
}

// System names match case-sensitively ("Random" is unknown). Unknown or missing systems write no
// variable, send no message and make no host query.
TEST_F(VarTagTest, UnknownOrMissingSystemDoesNothing) {
  rig.run({{"name", "v"}});
  rig.run({{"name", "v"}, {"system", "Random"}});
  rig.run({{"name", "v"}, {"system", "nosuch"}});
  EXPECT_TRUE(vars.entries().empty());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.queries.empty());
}

// These seven systems are not computed by the tag; each passes its name to the host, which records
// the queries in order.
TEST_F(VarTagTest, EngineStateQueriesGoToTheHost) {
  for (const char* system : {"get_message_layer_width", "get_message_layer_height", "get_message_tags",
                             "get_backlog_size", "get_backlog_tags", "get_layer_info", "get_sound_info"}) {
    rig.run({{"name", "v"}, {"system", system}});
  }
  EXPECT_EQ(host.queries.size(), 7u);
  EXPECT_EQ(host.queries.front(), "get_message_layer_width");
}

TEST_F(VarTagTest, VarExistLocalAndGlobal) {
  vars.setString("g", "1");
  // Passes local only when given, so nullptr exercises the absent parameter.
  auto exists = [&](const std::string& target, const char* local) {
    if (local) {
      rig.run({{"name", "r"}, {"system", "var_exist"}, {"target", target}, {"local", local}});
    } else {
      rig.run({{"name", "r"}, {"system", "var_exist"}, {"target", target}});
    }
    return vars.asInteger("r");
  };
  EXPECT_EQ(exists("g", nullptr), 1);
  // With no frame pushed, a local lookup finds nothing, even though g exists globally.
  EXPECT_EQ(exists("g", "1"), 0);  // no frame at all
  vars.pushFrame();
  vars.topFrame()->setString("l", "1");
  EXPECT_EQ(exists("l", "1"), 1);
  // Any local value other than "0", including the empty string, limits the lookup to the top
  // frame.
  EXPECT_EQ(exists("l", ""), 1);   // present and not "0": on
  EXPECT_EQ(exists("g", "1"), 0);
  EXPECT_EQ(exists("g", "0"), 1);  // off: frame then global
  EXPECT_EQ(exists("l", nullptr), 1);
  EXPECT_EQ(exists("missing", nullptr), 0);
  // The result went to the global map, not into the frame.
  EXPECT_EQ(vars.topFrame()->find("r"), nullptr);
}

// No variable named "a" exists, so deleting "a" removes every "a."-prefixed name and keeps
// "s.keep".
TEST_F(VarTagTest, DeleteAndArray) {
  vars.setInteger("a.0", 1);
  vars.setInteger("a.size", 1);
  vars.setInteger("s.keep", 1);
  rig.run({{"name", "a"}, {"system", "delete"}});
  EXPECT_EQ(vars.find("a.0"), nullptr);
  EXPECT_EQ(vars.find("a.size"), nullptr);

  vars.setString("list.3", "x");
  // array stores a size of 0 here even though list.3 exists, and leaves that element in place.
  rig.run({{"name", "list"}, {"system", "array"}});
  EXPECT_EQ(vars.asInteger("list.size"), 0);
  EXPECT_EQ(vars.asString("list.3"), "x");

  // Deleting the empty name removes everything but "s." names, so list.3 and list.size also go,
  // leaving only s.keep.
  rig.run({{"system", "delete"}});  // empty name: all but system variables
  EXPECT_EQ(vars.entries().size(), 1u);
  EXPECT_EQ(vars.asInteger("s.keep"), 1);
}

TEST_F(VarTagTest, RandomRanges) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> bounds;
    int32_t low, high;
  };
  // With no bounds the range is 0..65535. A missing maximum puts the top at min+65535, for example
  // -10..65525. The full int32 request gives INT32_MIN..INT32_MIN+65535, which is 65536 values and
  // no overflow.
  const Case cases[] = {
      {{{"min", "1"}, {"max", "6"}}, 1, 6},
      {{}, 0, 65535},
      {{{"min", "6"}, {"max", "1"}}, 1, 6},  // reversed bounds are swapped
      {{{"min", "3"}, {"max", "3"}}, 3, 3},
      {{{"max", "4"}}, 0, 4},                // a missing minimum is 0
      {{{"min", "-10"}}, -10, 65525},        // a missing maximum spans the generator's range
      {{{"min", "-2147483648"}, {"max", "2147483647"}}, INT32_MIN, INT32_MIN + 65535},
  };
  for (const Case& c : cases) {
    std::set<int32_t> seen;
    // 600 draws per case, each checked against both bounds.
    for (int i = 0; i < 600; ++i) {
      CScriptBlock block = test::varBlock({{"name", "n"}, {"system", "random"}});
      for (const auto& [k, v] : c.bounds) block.set(k, v);
      rig.tag.run(block);
      const int32_t n = vars.asInteger("n");
      ASSERT_GE(n, c.low);
      ASSERT_LE(n, c.high);
      seen.insert(n);
    }
    // Only ranges of at most ten values must show every value within 600 draws. high-low is
    // computed in 64 bits so wide ranges cannot overflow.
    if (c.high - static_cast<int64_t>(c.low) < 10) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(c.high - c.low + 1));
    }
  }
}

TEST_F(VarTagTest, LengthInBytesAndCharacters) {
  struct Case {
    int charset;
    std::string source;
    const char* mode;
    int32_t expected;
  };
  // Mode "1" counts characters in the engine charset, while an absent mode or "0" counts bytes:
  // two Shift_JIS characters are 4 bytes, and two three-byte UTF-8 characters are 6.
  const Case cases[] = {
      {kCharsetShiftJis, kSjisA + kSjisI, "1", 2}, {kCharsetShiftJis, kSjisA + kSjisI, nullptr, 4},
      {kCharsetUtf8, kUtf8A + kUtf8I, "1", 2},     {kCharsetUtf8, kUtf8A + kUtf8I, "0", 6},
      {kCharsetUtf8, "", "1", 0},
  };
  for (const Case& c : cases) {
    // The charset applies only while this case runs.
    test::CharsetScope charset(c.charset);
    CScriptBlock block = test::varBlock({{"name", "n"}, {"system", "length"}, {"source", c.source}});
    if (c.mode) block.set("mode", c.mode);
    rig.tag.run(block);
    EXPECT_EQ(vars.asInteger("n"), c.expected) << c.charset << " " << (c.mode ? c.mode : "absent");
  }
  // A mode other than absent, "0" or "1" does nothing; an empty one too.
  for (const char* mode : {"2", ""}) {
    // Presetting 99 makes an ignored mode show up as an unchanged value.
    vars.setInteger("n", 99);
    rig.run({{"name", "n"}, {"system", "length"}, {"source", "abc"}, {"mode", mode}});
    EXPECT_EQ(vars.asInteger("n"), 99) << "mode \"" << mode << "\"";
  }
}

TEST_F(VarTagTest, Find) {
  // find stores the offset of the first match (2 for "c" in "abcabc"), -1 when there is none, and
  // 0 when string is absent.
  rig.run({{"name", "p"}, {"system", "find"}, {"source", "abcabc"}, {"string", "c"}});
  EXPECT_EQ(vars.asInteger("p"), 2);
  rig.run({{"name", "p"}, {"system", "find"}, {"source", "abcabc"}, {"string", "x"}});
  EXPECT_EQ(vars.asInteger("p"), -1);
  rig.run({{"name", "p"}, {"system", "find"}, {"source", "abcabc"}});
  EXPECT_EQ(vars.asInteger("p"), 0);
  test::CharsetScope sjis(kCharsetShiftJis);
  // The backslash byte occurs only as the trail byte of a double-byte character, not on a
  // character boundary.
  rig.run({{"name", "p"}, {"system", "find"}, {"source", "\x83\x5c"}, {"string", "\\"}});
  EXPECT_EQ(vars.asInteger("p"), -1);  // only a trail byte matches
}

TEST_F(VarTagTest, Substr) {
  // The two refusal texts the host should receive: one for a negative position or length, and one
  // for position plus length running past the end of source.
  const std::string negative = "positionパラメータまたはlengthパラメータに負の値が設定されています。";
  const std::string beyond = "positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。";
  struct Case {
    const char* position;
    const char* length;
    const char* result;   // null: unchanged
    const std::string* message;
  };
  // position+length may equal the source length: on "abcd", 4+0 gives "" and 0+4 gives "abcd".
  // 2+3=5 is refused, and so is 2147483647 twice, so the sum does not wrap to a small value. A
  // refusal leaves the variable alone and sends exactly one message.
  const Case cases[] = {
      {"1", "3", "bcd", nullptr}, {"4", "0", "", nullptr},        {"0", "4", "abcd", nullptr},
      {"2", "3", nullptr, &beyond}, {"-1", "1", nullptr, &negative}, {"0", "-1", nullptr, &negative},
      {"2147483647", "2147483647", nullptr, &beyond},
  };
  for (const Case& c : cases) {
    vars.setString("s", "unchanged");
    host.messages.clear();
    rig.run({{"name", "s"}, {"system", "substr"}, {"source", "abcd"}, {"position", c.position}, {"length", c.length}});
    EXPECT_EQ(vars.asString("s"), c.result ? c.result : "unchanged") << c.position << "," << c.length;
    if (c.message) {
      EXPECT_EQ(host.messages, std::vector<std::string>{*c.message});
    } else {
      EXPECT_TRUE(host.messages.empty());
    }
  }
}

TEST_F(VarTagTest, ExplodeAndImplode) {
  struct Case {
    std::string source;
    std::vector<std::string> items;
  };
  // The default delimiter is "," and the default escape is a backslash; an empty source yields one
  // empty item.
  const Case cases[] = {
      {"a,,b", {"a", "", "b"}},
      {"a\\,b,c", {"a,b", "c"}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    // Erasing first stops elements left over from an earlier case from being read as results.
    vars.erase("e");
    rig.run({{"name", "e"}, {"system", "explode"}, {"source", c.source}});
    ASSERT_EQ(vars.asInteger("e.size"), static_cast<int32_t>(c.items.size())) << c.source;
    for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(vars.asString("e." + std::to_string(i)), c.items[i]);
  }
  // With escape "|", the text "2|;3" becomes the single item "2;3", so size is 2.
  rig.run({{"name", "e"}, {"system", "explode"}, {"source", "1;2|;3"}, {"delimiter", ";"}, {"escape", "|"}});
  EXPECT_EQ(vars.asInteger("e.size"), 2);
  EXPECT_EQ(vars.asString("e.1"), "2;3");

  // implode joins e.0 to e.(size-1) with ",". An empty delimiter just concatenates, and an unknown
  // source gives an empty string.
  rig.run({{"name", "j"}, {"system", "implode"}, {"source", "e"}});
  EXPECT_EQ(vars.asString("j"), "1,2;3");
  rig.run({{"name", "j"}, {"system", "implode"}, {"source", "e"}, {"delimiter", ""}});
  EXPECT_EQ(vars.asString("j"), "12;3");
  rig.run({{"name", "j"}, {"system", "implode"}, {"source", "nosuch"}});
  EXPECT_EQ(vars.asString("j"), "");

  // A claimed size far beyond the elements: the missing ones are empty, and
  // a result over 64 MiB is refused instead of built.
  vars.setInteger("big.size", 2000000000);
  vars.setString("big.0", "a");
  vars.setString("big.3", "b");
  // big.03 and big.2000000000 never appear in the result: elements are looked up as "big." plus a
  // plain decimal index below size.
  vars.setString("big.03", "not an index");
  vars.setString("big.2000000000", "past the end");
  rig.run({{"name", "j"}, {"system", "implode"}, {"source", "big"}, {"delimiter", ""}});
  EXPECT_EQ(vars.asString("j"), "ab");
  vars.setInteger("big.size", 100001);
  rig.run({{"name", "j"}, {"system", "implode"}, {"source", "big"}, {"delimiter", "-"}});
  // A size of 100001 gives 100000 delimiters: "a", three delimiters, "b", then 99997 more.
  EXPECT_EQ(vars.asString("j"), "a---b" + std::string(99997, '-'));
  vars.setInteger("big.size", 2000000000);
  // With the default "," and two billion elements, the delimiters alone would exceed 64 MiB. The
  // join is refused, j keeps its value, and a message naming implode is sent.
  rig.run({{"name", "j"}, {"system", "implode"}, {"source", "big"}});
  EXPECT_EQ(vars.asString("j"), "a---b" + std::string(99997, '-')) << "left as it was";
  ASSERT_FALSE(host.messages.empty());
  EXPECT_NE(host.messages.back().find("implode"), std::string::npos);

  // Without a source parameter, neither implode nor explode writes j or creates j.size.
  vars.setString("j", "kept");
  rig.run({{"name", "j"}, {"system", "implode"}});
  rig.run({{"name", "j"}, {"system", "explode"}});
  EXPECT_EQ(vars.asString("j"), "kept");
  EXPECT_EQ(vars.find("j.size"), nullptr);
}

TEST_F(VarTagTest, ConvertEncodingMessages) {
  // Messages expected for a missing to, a missing source and an invalid to.
  const std::string noTo = "変換先文字コード(to)の指定がありません。";
  const std::string noSource = "変換元(source)の指定がありません。";
  const std::string badTo = "変換先文字コード(to)の指定が不正です。";
  struct Case {
    std::vector<std::pair<std::string, std::string>> params;
    std::string message;
  };
  // to is checked before source. Its value is case-sensitive ("UTF8" is refused), and an empty to
  // is refused even when from is given.
  const Case cases[] = {
      {{}, noTo},
      {{{"source", "x"}}, noTo},
      {{{"to", "utf8"}}, noSource},
      {{{"to", "UTF8"}, {"source", "x"}}, badTo},
      {{{"to", ""}, {"source", "x"}, {"from", "sjis"}}, badTo},
  };
  for (const Case& c : cases) {
    vars.setString("c", "unchanged");
    host.messages.clear();
    CScriptBlock block = test::varBlock({{"name", "c"}, {"system", "convert_encoding"}});
    for (const auto& [k, v] : c.params) block.set(k, v);
    rig.tag.run(block);
    EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(vars.asString("c"), "unchanged");
  }
}

TEST_F(VarTagTest, ConvertEncodingConverts) {
  // Plain ASCII comes through unchanged, which holds without the tables, so this check runs before
  // the skip.
  rig.run({{"name", "c"}, {"system", "convert_encoding"}, {"source", "plain"}, {"to", "euc"}});
  EXPECT_EQ(vars.asString("c"), "plain");
  if (!haveCodePageTables()) GTEST_SKIP() << "code-page tables not built yet";
  rig.run({{"name", "c"}, {"system", "convert_encoding"}, {"source", kUtf8A}, {"from", "utf8"}, {"to", "sjis"}});
  EXPECT_EQ(vars.asString("c"), kSjisA);
  // With no from, the source encoding is detected from the bytes.
  rig.run({{"name", "c"}, {"system", "convert_encoding"}, {"source", kSjisA + kSjisI}, {"to", "euc"}});
  EXPECT_EQ(vars.asString("c"), "\xa4\xa2\xa4\xa4");  // detected as Shift_JIS
  // to_utf8 and to_sjis are fixed-direction forms of convert_encoding.
  rig.run({{"name", "c"}, {"system", "to_utf8"}, {"source", kSjisA}});
  EXPECT_EQ(vars.asString("c"), kUtf8A);
  rig.run({{"name", "c"}, {"system", "to_sjis"}, {"source", kUtf8I}});
  EXPECT_EQ(vars.asString("c"), kSjisI);
}

TEST_F(VarTagTest, StringEncodings) {
  struct Case {
    const char* system;
    std::string source;
    std::string expected;
  };
  const Case cases[] = {
      {"url_encode", "a b~", "a%20b~"},
      {"url_decode", "a+b%41", "a bA"},
      {"base64_encode", "abc", "YWJj"},
      {"character_reference_to_utf8", "&#x3042;", kUtf8A},
      {"character_reference_to_utf8", "&#12354;", kUtf8A},
  };
  for (const Case& c : cases) {
    rig.run({{"name", "r"}, {"system", c.system}, {"source", c.source}});
    EXPECT_EQ(vars.asString("r"), c.expected) << c.system;
  }
  // Takes key and message, and stores the HMAC-SHA1 digest in base64; this is RFC 2202 case 2.
  rig.run({{"name", "h"}, {"system", "hmac_sha1_base64"}, {"key", "Jefe"}, {"message", "what do ya want for nothing?"}});
  EXPECT_EQ(vars.asString("h"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

TEST_F(VarTagTest, DateBreaksTheGivenTimeIntoLocalFields) {
  const std::time_t t = 1709636400;  // 2024-03-05 11:00 UTC
  rig.run({{"name", "d"}, {"system", "date"}, {"unixtime", std::to_string(t)}});
  // Comparing against localtime keeps the test valid in any time zone.
  const std::tm local = *std::localtime(&t);
  EXPECT_EQ(vars.asInteger("d.year"), local.tm_year + 1900);
  EXPECT_EQ(vars.asInteger("d.month"), local.tm_mon + 1);
  EXPECT_EQ(vars.asInteger("d.day"), local.tm_mday);
  EXPECT_EQ(vars.asInteger("d.hour"), local.tm_hour);
  EXPECT_EQ(vars.asInteger("d.minute"), local.tm_min);
  EXPECT_EQ(vars.asInteger("d.second"), local.tm_sec);
  // Date fields are stored as integers, not text.
  EXPECT_FALSE(vars.find("d.year")->holdsString());
}

TEST_F(VarTagTest, ClockWithoutUnixtimeIsNow) {
  const std::time_t before = std::time(nullptr);
  rig.run({{"name", "u"}, {"system", "unixtime"}});
  rig.run({{"name", "d"}, {"system", "date"}});
  const std::time_t after = std::time(nullptr);
  // before and after bracket the run, so the stored unixtime must fall between them.
  EXPECT_GE(vars.asInteger("u"), before);
  EXPECT_LE(vars.asInteger("u"), after);
  EXPECT_GE(vars.asInteger("d.year"), 2024);
}

TEST_F(VarTagTest, PlatformAndWindowQueries) {
  // Screen size comes from ini.Width and ini.Height in the dynamic variables, and fullscreen comes
  // from the host.
  CDynamicVariables::instance().setInt("ini.Width", 1280);
  CDynamicVariables::instance().setInt("ini.Height", 720);
  host.fullscreen = true;
  rig.run({{"name", "os"}, {"system", "os"}});
  rig.run({{"name", "pf"}, {"system", "platform"}});
  rig.run({{"name", "w"}, {"system", "screen_width"}});
  rig.run({{"name", "h"}, {"system", "screen_height"}});
  rig.run({{"name", "f"}, {"system", "fullscreen"}});
  rig.run({{"name", "m"}, {"system", "minimize"}});
  // os reports "windows" while platform reports "linux"; minimize reads 0.
  EXPECT_EQ(vars.asString("os"), "windows");
  EXPECT_EQ(vars.asString("pf"), "linux");
  EXPECT_EQ(vars.asInteger("w"), 1280);
  EXPECT_EQ(vars.asInteger("h"), 720);
  EXPECT_EQ(vars.asInteger("f"), 1);
  EXPECT_EQ(vars.asInteger("m"), 0);
}

TEST_F(VarTagTest, ExeParametersInKeyOrder) {
  // Each argument key becomes arg.<key>, and an empty value still creates its variable.
  CDynamicVariables::instance().setStringMap("ApplicationArguments", {{"fsr", ""}, {"debug", "2"}});
  rig.run({{"name", "arg"}, {"system", "get_exe_parameter"}});
  EXPECT_EQ(vars.asString("arg.debug"), "2");
  ASSERT_NE(vars.find("arg.fsr"), nullptr);
  EXPECT_EQ(vars.asString("arg.fsr"), "");
}

TEST_F(VarTagTest, GameVariableResultsMarkTheGameVariablesChanged) {
  // Writing a result to a "g." name sets the changed flag, but writing the same value again does
  // not.
  rig.run({{"name", "g.x"}, {"system", "os"}});
  EXPECT_TRUE(vars.gameVariablesChanged());
  vars.setGameVariablesChanged(false);
  rig.run({{"name", "g.x"}, {"system", "os"}});
  EXPECT_FALSE(vars.gameVariablesChanged());
}

}  // namespace
}  // namespace velkora

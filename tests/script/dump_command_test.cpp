// velkora-check dump: the JSON-lines view of a parsed script, and the JSON
// string writer behind it.
#include <gtest/gtest.h>

#include <string>

#include "script/json_text.h"
#include "support/test_support.h"

namespace velkora {
namespace {

using test::CurrentDirScope;
using test::readFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::testDataPath;
using test::writeFile;

std::string dumpCommand(const std::string& args) {
  return shellQuote(VELKORA_CHECK_EXE) + " dump " + args;
}

TEST(DumpCommand, ShiftJisGameWithTagIni) {
  // scenario.iet and tag.ini are Shift_JIS with CRLF line ends; the name is
  // given without ".iet", as scripts name their files.
  CurrentDirScope dir(testDataPath("script/dump_game"));
  std::string output;
  ASSERT_EQ(runCommand(dumpCommand("scenario"), &output), 0);
  EXPECT_EQ(output, readFile(testDataPath("script/dump_game/expected.jsonl")));
}

TEST(DumpCommand, Utf8CharsetAndUsage) {
  TempDir game;
  writeFile(game.file("a.iet"), "[x v=\"\x80\" w=\"q\\\"\\\\\"]\n");
  CurrentDirScope dir(game.path());
  std::string output;
  ASSERT_EQ(runCommand(dumpCommand("a.iet --charset utf8"), &output), 0);
  EXPECT_EQ(output,
            "{\"block\":0,\"line\":1,\"name\":\"x\",\"params\":{\"v\":\"\\ufffd\",\"w\":\"q\\\"\\\\\"}}\n");

  EXPECT_EQ(runCommand(dumpCommand("missing.iet"), nullptr, true), 1);
  EXPECT_EQ(runCommand(dumpCommand("a.iet --charset latin1"), nullptr, true), 2);
  EXPECT_EQ(runCommand(dumpCommand(""), nullptr, true), 2);
}

TEST(JsonText, Escapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"\"\\/", "\"\\\"\\\\/\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {"\v\x01\x1f\x7f", "\"\\u000b\\u0001\\u001f\x7f\""},
      {"\xe3\x81\x82\xf0\x9f\x98\x80", "\"\xe3\x81\x82\xf0\x9f\x98\x80\""},
      // Stray continuation, truncated sequence, overlong, surrogate, past U+10FFFF.
      {"\x80", "\"\\ufffd\""},
      {"\xe3\x81", "\"\\ufffd\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velkora

// Scripts that are broken, huge or not scripts at all: the parser answers
// with warnings and whatever blocks it could read, never a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "script/parsed_script.h"
#include "script_test_helpers.h"

namespace velkora {
namespace {

using test::parseText;

// Parses 200 pseudo-random buffers from a fixed seed, so any failure repeats on every run. Each
// buffer goes through all three charsets, and every index parameter the parser produces must stay
// inside the block vector.
TEST(BadScript, BinaryGarbageInEveryCharset) {
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    // The `1 +` keeps every buffer at least one byte long, so lengths run from 1 to 4000.
    std::string bytes(1 + random() % 4000, '\0');
    for (auto& b : bytes) {
      // Skewed toward syntax bytes so that constructs actually open.
      static const char kSyntax[] = "[]@*;/\\\"= \n\r\t&,";
      // The `- 1` leaves out the string's terminating zero. Other bytes fall in 1..255, so no
      // buffer ever holds a zero byte, which would end the text early.
      b = (random() % 3 == 0) ? kSyntax[random() % (sizeof kSyntax - 1)]
                              : static_cast<char>(1 + random() % 255);
    }
    for (int charset : {kCharsetShiftJis, kCharsetEucJp, kCharsetUtf8}) {
      CParsedScript script;
      parseScriptData(bytes, charset, nullptr, script);
      for (const auto& block : script.blocks) {
        if (!block.has(kIndexParam)) continue;
        // An index may equal the block count, which means one past the last block; that is why
        // this is less-or-equal.
        EXPECT_LE(static_cast<size_t>(std::stoul(block.get(kIndexParam))), script.blocks.size());
      }
    }
  }
}

TEST(BadScript, UnterminatedConstructsAtTheEnd) {
  // Each text stops inside an open tag, quote, escape, comment or lua section. At most one block
  // may come out of it.
  const char* texts[] = {"[", "[a", "[a b", "[a b=", "[a b=\"", "[a b=\"x", "[a b=\"x\\", "\\",
                         "[a\\", "*", "&", "cm ", "/*", "[lua", "[lua]", "[lua]x[/lu"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const CParsedScript script = parseText(text);
    EXPECT_LE(script.blocks.size(), 1u);
  }
}

TEST(BadScript, TenMegabyteScript) {
  const std::string line = "[wait time=10]\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86@ ; comment\n";
  std::string text;
  // The `+ 1` makes the total reach past 10 MiB, because the division rounds down.
  const size_t lines = (10u << 20) / line.size() + 1;
  text.reserve(lines * line.size());
  for (size_t i = 0; i < lines; ++i) text += line;
  const CParsedScript script = parseText(text);
  // Each line yields three blocks: the wait tag, the text before `@`, and the click-wait mark. The
  // comment after it yields none.
  ASSERT_EQ(script.blocks.size(), lines * 3);
  // Lines are counted from 1, so the last block sits on line `lines`.
  EXPECT_EQ(script.blocks.back().line(), static_cast<int32_t>(lines));
  EXPECT_TRUE(script.warnings.empty());
}

TEST(BadScript, DeepNesting) {
  const int depth = 100000;
  std::string open;
  std::string close;
  for (int i = 0; i < depth; ++i) {
    open += "[if][loop]";
    close += "[/loop][/if]";
  }
  const CParsedScript script = parseText(open + close);
  // Each level: if, loop and the loop's closing jump.
  ASSERT_EQ(script.blocks.size(), static_cast<size_t>(3 * depth));
  // With no `[else]`, the outermost if jumps to 3 * depth, which is one past the last block.
  EXPECT_EQ(script.blocks[0].get(kIndexParam), std::to_string(3 * depth));
  EXPECT_TRUE(script.warnings.empty());

  const CParsedScript unmatched = parseText(close);
  // Every closer without an opener gives one warning and no block.
  EXPECT_EQ(unmatched.warnings.size(), static_cast<size_t>(2 * depth));
  EXPECT_TRUE(unmatched.blocks.empty());

  // Left open: no indexes, no warnings.
  const CParsedScript left = parseText(open);
  // Only if and loop blocks appear, two per level. No closing jumps are made.
  EXPECT_EQ(left.blocks.size(), static_cast<size_t>(2 * depth));
  EXPECT_TRUE(left.warnings.empty());
  EXPECT_FALSE(left.blocks[0].has(kIndexParam));
}

}  // namespace
}  // namespace velkora

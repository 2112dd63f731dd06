// Precompiled ("VSB") scripts: round trip, layout details and hostile data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "script/parsed_script.h"
#include "script/precompiled_script.h"
#include "script_test_helpers.h"

namespace velkora {
namespace {

using test::describeBlocks;
using test::describeLabels;

// Little builder for hand-made VSB data.
struct Vsb {
  // The header is "VSB", any byte, then a zero. The recognition test below needs the zero at the
  // fifth byte and accepts any value in the fourth.
  std::string bytes = std::string("VSB\x7f\0", 5);

  // Writes little-endian, low byte first: 5 becomes 05 00 00 00.
  Vsb& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  // A length prefix, the bytes, then a zero that the length does not count. For example "bg" gives
  // 02 00 00 00 'b' 'g' 00.
  Vsb& str(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes += s;
    bytes.push_back('\0');
    return *this;
  }
  // Record type 0 is a block: name, line, then the parameter count. The key and value strings must
  // follow, added with str().
  Vsb& block(const std::string& name, uint32_t line, uint32_t paramCount) {
    return u32(0).str(name).u32(line).u32(paramCount);
  }
  // Record type 1 is a label. It takes the index of the next block.
  Vsb& label(const std::string& name) { return u32(1).str(name); }
};

const char kSample[] =
    "*top\n"
    "[bg file=\"a b.png\" 1]\n"
    "\xe3\x81\x82@\n"
    "[if estimate=$f]\n\xe3\x81\x84\n[else]\n\xe3\x81\x86\n[/if]\n"
    "*loop\n[loop estimate=$n]\n[wait time=10]\n[/loop]\n"
    "[lua]\nx = 1\n[/lua]\n"
    "*end\n";

// Writes a parsed script to VSB and loads it back. A false return from parseScriptData means the
// data was read in full.
TEST(PrecompiledScript, RoundTripKeepsBlocksLinesAndLabels) {
  CParsedScript parsed;
  ASSERT_FALSE(parseScriptData(kSample, kCharsetUtf8, nullptr, parsed));
  ASSERT_FALSE(parsed.blocks.empty());
  const std::string vsb = writePrecompiledScript(parsed);
  ASSERT_TRUE(isPrecompiledScript(vsb));

  CParsedScript loaded;
  // The charset passed here differs from the one used for the text, yet the blocks still compare
  // equal.
  EXPECT_FALSE(parseScriptData(vsb, kCharsetShiftJis, nullptr, loaded));
  EXPECT_EQ(loaded.blocks, parsed.blocks);
  EXPECT_EQ(loaded.labels, parsed.labels);
  // Labels are stored as block indexes. "end" comes after the last block, so its value equals the
  // block count.
  EXPECT_EQ(describeLabels(loaded), "end=" + std::to_string(parsed.blocks.size()) + " loop=" +
                                        std::to_string(parsed.labels.at("loop")) + " top=0");
  EXPECT_TRUE(loaded.warnings.empty());
}

TEST(PrecompiledScript, RecognitionNeedsVsbAndAZeroFifthByte) {
  EXPECT_TRUE(isPrecompiledScript(std::string("VSB\0\0", 5)));
  EXPECT_TRUE(isPrecompiledScript(std::string("VSBx\0", 5)));
  EXPECT_FALSE(isPrecompiledScript(std::string("VSB\0x", 5)));
  EXPECT_FALSE(isPrecompiledScript(std::string("VSB\0", 4)));
  EXPECT_FALSE(isPrecompiledScript(std::string("vsb\0\0", 5)));

  // Not precompiled: parsed as text (which here is a line tag).
  CParsedScript script;
  // The fifth byte is not zero, so this goes through the text parser and ends up as a single line
  // tag.
  EXPECT_FALSE(parseScriptData("VSB1x", kCharsetUtf8, nullptr, script));
  EXPECT_EQ(describeBlocks(script), "1:VSB1x");
}

TEST(PrecompiledScript, LayoutDetails) {
  Vsb vsb;
  // The count of 5 covers every record, including the type-9 record, which is skipped along with
  // its one string.
  vsb.u32(5)
      .label("start")
      .block("bg", 7, 3)
      .str("file").str("first")
      .str("file").str("second")  // duplicate key: first value stays
      .str("k").str(std::string("v\0tail", 6))  // text stops at its zero
      .u32(9).str("skipped record")
      .label("mid")
      .block("print", 0xFFFFFFFEu, 0);
  CParsedScript script;
  EXPECT_FALSE(parseScriptData(vsb.bytes, kCharsetUtf8, nullptr, script));
  EXPECT_EQ(describeBlocks(script), "7:bg(file=first,k=v) | -2:print");
  // "mid" follows one block, so it points at index 1.
  EXPECT_EQ(describeLabels(script), "mid=1 start=0");
}

TEST(PrecompiledScript, EveryTruncationKeepsTheCompleteRecords) {
  CParsedScript parsed;
  parseScriptData(kSample, kCharsetUtf8, nullptr, parsed);
  const std::string vsb = writePrecompiledScript(parsed);
  // Cuts the data at every length from the bare header up to one byte short of complete. Each cut
  // must report truncation and keep only a correct prefix of the blocks and labels.
  for (size_t size = 5; size < vsb.size(); ++size) {
    CParsedScript cut;
    EXPECT_TRUE(parseScriptData(vsb.substr(0, size), kCharsetUtf8, nullptr, cut)) << size;
    ASSERT_LE(cut.blocks.size(), parsed.blocks.size());
    for (size_t i = 0; i < cut.blocks.size(); ++i) EXPECT_EQ(cut.blocks[i], parsed.blocks[i]);
    for (const auto& label : cut.labels) EXPECT_EQ(parsed.labels.at(label.first), label.second);
  }
}

TEST(PrecompiledScript, HostileSizesReadNothingPastTheEnd) {
  struct Case {
    const char* title;
    std::string bytes;
  };
  // Each case declares more records, bytes or parameters than the data holds. The "length one past
  // the end" case lacks only the terminating zero.
  const Case cases[] = {
      {"huge record count", Vsb().u32(0xFFFFFFFFu).bytes},
      {"huge string length", Vsb().u32(1).u32(0).u32(0xFFFFFFFFu).bytes + "abc"},
      {"length one past the end", Vsb().u32(1).u32(0).u32(3).bytes + "abc"},
      {"huge parameter count", Vsb().u32(1).block("x", 1, 0xFFFFFFFFu).str("k").bytes},
      {"huge value length", Vsb().u32(1).block("x", 1, 1).str("k").u32(0x7FFFFFFF).bytes},
      {"line missing", Vsb().u32(1).u32(0).str("x").bytes + "\x01\x02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    CParsedScript script;
    // Each case must return true and yield no blocks.
    EXPECT_TRUE(parseScriptData(c.bytes, kCharsetUtf8, nullptr, script));
    EXPECT_TRUE(script.blocks.empty());
  }
}

}  // namespace
}  // namespace velkora

#include <gtest/gtest.h>

#include "variables/tag_text.h"
#include "variables_test_support.h"

namespace velkora {
namespace {

using Items = std::vector<std::string>;

TEST(SplitListTest, Table) {
  struct Case {
    std::string text, delimiter, escape;
    Items expected;
  };
  const Case cases[] = {
      {"a,,b", ",", "\\", {"a", "", "b"}},
      {"a\\,b,c", ",", "\\", {"a,b", "c"}},
      {"", ",", "\\", {""}},
      {"a,", ",", "\\", {"a", ""}},
      {",", ",", "\\", {"", ""}},
      {"a\\\\b", ",", "\\", {"a\\b"}},
      {"a\\\nb", ",", "\\", {"a\nb"}},     // escape before a line feed is dropped
      {"a\\", ",", "\\", {"a"}},           // trailing escape escapes nothing
      {"a::b:c", "::", "\\", {"a", "b:c"}},
      {"ab:", "::", "\\", {"ab", ""}},     // a delimiter cut off by the end still counts
      {"a,b", "", "\\", {"a,b"}},          // empty delimiter: one item
      {"a\\,b", ",", "", {"a\\", "b"}},    // no escape characters
      {"a|,b,c", ",", "\\|", {"a,b", "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitList(c.text, c.delimiter, c.escape, kCharsetUtf8), c.expected) << c.text;
  }
}

TEST(SplitListTest, NeverSplitsInsideAShiftJisCharacter) {
  // ソ is 0x83 0x5C: its trail byte is the backslash.
  const std::string so = "\x83\x5c";
  EXPECT_EQ(splitList(so + "," + so, ",", "\\", kCharsetShiftJis), (Items{so, so}));
  // The same byte as a delimiter is not found inside the character.
  EXPECT_EQ(splitList("a" + so + "b", "\\", "", kCharsetShiftJis), (Items{"a" + so + "b"}));
  // An escaped double-byte character is taken whole.
  EXPECT_EQ(splitList("\\" + so + "\\,x", ",", "\\", kCharsetShiftJis), (Items{so + ",x"}));
}

TEST(SplitListTest, UsesUtf8CharacterLengths) {
  // U+3001 is E3 80 81; a delimiter equal to its second byte must not match.
  const std::string ideographicComma = "\xe3\x80\x81";
  EXPECT_EQ(splitList("a" + ideographicComma + "b", "\x80", "", kCharsetUtf8), (Items{"a" + ideographicComma + "b"}));
}

TEST(TagTextTest, NameThenSortedParametersWithEscapedCommas) {
  CScriptBlock block("lyc", 3);
  block.set("id", "bg");
  block.set("file", "a,b");
  block.set("alpha", "");
  EXPECT_EQ(blockToTagText(block), "lyc,alpha,,file,a\\,b,id,bg");
  EXPECT_EQ(blockToTagText(CScriptBlock("p", 1)), "p");
}

TEST(TagTextTest, SplitterReadsTheTagTextBack) {
  CScriptBlock block("font", 1);
  block.set("face", "x,y");
  block.set("size", "24");
  EXPECT_EQ(splitList(blockToTagText(block), ",", "\\", kCharsetShiftJis),
            (Items{"font", "face", "x,y", "size", "24"}));
}

}  // namespace
}  // namespace velkora

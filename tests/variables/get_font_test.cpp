/*
 * Checks the installed-font query and the get_font variable system against the one face these
 * tests rely on. The platform query is tested directly for sorting, uniqueness and its monospace
 * filter. The tag tests run get_font through a VarTagRig, which stores each list as name.0,
 * name.1, … plus name.size, and read the list back with listed. The charset test needs the
 * Shift_JIS code-page tables and skips itself when one known conversion does not give the expected
 * bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "encoding/encoding.h"
#include "platform/installed_fonts.h"
#include "variables_test_support.h"

namespace velkora {
namespace {

// IPAGothic (fonts-ipafont-gothic) is the one face these tests rely on: a
// fixed-pitch Japanese TrueType face named "IPAゴシック" in Japanese, with its
// proportional sibling "IPA Pゴシック".
const std::string kGothic = "IPAゴシック";
const std::string kPGothic = "IPA Pゴシック";

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Reads an array variable back in index order. The count comes from name.size and is re-read on
// every loop test. Each element is read by its decimal index, so a missing element comes back as
// an empty string.
std::vector<std::string> listed(CVelkoraVariables& vars, const std::string& name) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < vars.asInteger(name + ".size"); ++i) out.push_back(vars.asString(name + "." + std::to_string(i)));
  return out;
}

TEST(InstalledFontsTest, JapaneseOutlineFamiliesSortedWithMonospaceFilter) {
  const std::vector<std::string> all = platform::installedJapaneseFontFamilies(false);
  const std::vector<std::string> mono = platform::installedJapaneseFontFamilies(true);
  EXPECT_TRUE(contains(all, kGothic));
  EXPECT_TRUE(contains(all, kPGothic));
  EXPECT_TRUE(contains(mono, kGothic));
  EXPECT_FALSE(contains(mono, kPGothic));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // On a sorted list, adjacent_find finds any pair of equal neighbours, so reaching end() means no
  // family is listed twice.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(GetFontTest, VerticalListsOnlyAtNames) {
  test::CharsetScope utf8(kCharsetUtf8);
  test::VarTagRig rig;
  rig.run({{"name", "f"}, {"system", "get_font"}});
  rig.run({{"name", "v"}, {"system", "get_font"}, {"vertical", "1"}});
  rig.run({{"name", "z"}, {"system", "get_font"}, {"vertical", "0"}, {"monospace", "1"}});
  const std::vector<std::string> horizontal = listed(rig.variables, "f");
  const std::vector<std::string> vertical = listed(rig.variables, "v");
  const std::vector<std::string> mono = listed(rig.variables, "z");

  EXPECT_TRUE(contains(horizontal, kGothic));
  // No horizontal name may already begin with "@", or the element-by-element comparison below
  // would be comparing against a doubled prefix.
  for (const std::string& n : horizontal) EXPECT_NE(n[0], '@') << n;
  ASSERT_EQ(vertical.size(), horizontal.size());
  // The vertical list is the horizontal one with "@" prepended, in the same order; for example
  // "IPAゴシック" becomes "@IPAゴシック".
  for (size_t i = 0; i < vertical.size(); ++i) EXPECT_EQ(vertical[i], "@" + horizontal[i]);
  EXPECT_TRUE(contains(mono, kGothic));
  EXPECT_FALSE(contains(mono, kPGothic));
  // The list size is stored as an integer variable, not as text.
  EXPECT_FALSE(rig.variables.find("f.size")->holdsString());
}

TEST(GetFontTest, NamesAreInTheEngineCharset) {
  // The expected name is the Shift_JIS form of kGothic. Without the code-page tables that
  // conversion cannot match, so the test skips rather than fails.
  if (sjisToUtf8("\x82\xa0") != "\xe3\x81\x82") GTEST_SKIP() << "code-page tables not built yet";
  test::CharsetScope sjis(kCharsetShiftJis);
  test::VarTagRig rig;
  rig.run({{"name", "f"}, {"system", "get_font"}, {"monospace", "1"}});
  EXPECT_TRUE(contains(listed(rig.variables, "f"), utf8ToSjis(kGothic)));
}

}  // namespace
}  // namespace velkora

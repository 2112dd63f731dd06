/*
 * Tests CVariant's text-to-integer parsing, its number check and its cached conversions, then the
 * CVelkoraVariables store. Store topics are missing-name reads, prefix erasure, local frames that
 * shadow reads but not writes, separate changed flags for "g." and "s." names, prefix selections
 * used for saving and restoring, and the quote set. Each store test builds a fresh store, so
 * frames and flags start clear.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "variables/variant.h"
#include "variables/velkora_variables.h"

namespace velkora {
namespace {

TEST(VariantTest, TextReadsAsIntegerLikeA32BitUnsignedParse) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Text is parsed as a 32-bit unsigned value and reinterpreted as signed: "0xFFFFFFFF" and
  // "4294967295" give -1, and "2147483648" gives INT32_MIN. Too-large decimals saturate to all
  // ones ("99999999999" gives -1). A leading "-" negates modulo 2^32 ("-4294967295" gives 1).
  // Leading spaces and "+" are accepted, trailing junk is ignored, and "-0x10" gives 0.
  const Case cases[] = {
      {"0x1F", 31},          {"0X1f", 31},       {"-5", -5},          {"abc", 0},
      {"12abc", 12},         {"  42", 42},       {"+7", 7},           {"", 0},
      {"0x", 0},             {"-0x10", 0},       {"0xFFFFFFFF", -1},  {"4294967295", -1},
      {"99999999999", -1},   {"2147483648", INT32_MIN},                {"-4294967295", 1},
  };
  for (const Case& c : cases) {
    CVariant v{std::string(c.text)};
    EXPECT_EQ(v.asInteger(), c.expected) << c.text;
  }
}

TEST(VariantTest, IsNumberTable) {
  struct Case {
    const char* text;
    bool number;
  };
  // isNumber is stricter than asInteger. It accepts an optional "-" with decimal digits, or
  // "0x"/"0X" with hex digits. Sign before hex, spaces, "+", decimal points and bare prefixes are
  // all rejected.
  const Case cases[] = {
      {"12", true},   {"-12", true},  {"0x1f", true}, {"0XAB", true}, {"", false},    {"-", false},
      {"0x", false},  {"1.5", false}, {" 1", false},  {"+1", false},  {"0xg", false}, {"-0x1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CVariant(std::string(c.text)).isNumber(), c.number) << c.text;
  }
  EXPECT_TRUE(CVariant(int32_t{-3}).isNumber());
}

TEST(VariantTest, ConversionsAreCachedUntilTheValueChanges) {
  CVariant v(int32_t{-5});
  // Reading an integer as text does not turn the value into a string.
  EXPECT_EQ(v.asString(), "-5");
  EXPECT_FALSE(v.holdsString());
  v.setString("0x10");
  EXPECT_EQ(v.asInteger(), 16);
  // Each setString drops the earlier conversion, so asInteger re-parses the new text.
  v.setString("5");
  EXPECT_EQ(v.asInteger(), 5);
  EXPECT_TRUE(v.equals(5));
  EXPECT_FALSE(CVariant(std::string("five")).equals(0));  // reads 0, but is no number
}

TEST(VariableStoreTest, MissingVariablesReadZeroAndEmpty) {
  CVelkoraVariables store;
  EXPECT_EQ(store.find("x"), nullptr);
  EXPECT_EQ(store.asInteger("x"), 0);
  EXPECT_EQ(store.asString("x"), "");
}

TEST(VariableStoreTest, ValuesConvertLazily) {
  CVelkoraVariables store;
  store.setString("a", "0x1F");
  store.setInteger("b", 7);
  EXPECT_EQ(store.asInteger("a"), 31);
  EXPECT_EQ(store.asString("b"), "7");
}

// An existing name is erased alone. Otherwise every "name." variable goes. The empty name keeps
// only "s." names, so a bare "s" is removed.
TEST(VariableStoreTest, EraseFollowsTheNamePrefixRules) {
  struct Case {
    const char* erase;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      // No "a" itself: every "a." variable goes, "ab" stays.
      {"a", {"a.0", "a.size", "ab", "b"}, {"ab", "b"}},
      // An existing name goes alone.
      {"a", {"a", "a.0"}, {"a.0"}},
      // Nothing matches: nothing happens.
      {"zz", {"a", "z"}, {"a", "z"}},
      // The empty name keeps only system variables.
      {"", {"s.x", "g.y", "t.z", "w", "s"}, {"s.x"}},
  };
  for (const Case& c : cases) {
    CVelkoraVariables store;
    for (const std::string& n : c.before) store.setInteger(n, 1);
    store.erase(c.erase);
    std::vector<std::string> left;
    for (const auto& entry : store.entries()) left.push_back(entry.first);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.after) << "erase(\"" << c.erase << "\")";
  }
}

// Unlike the CVelkoraVariables store, a plain CVariables map emptied with the empty name keeps no
// "s." names.
TEST(VariableStoreTest, PlainMapEraseWithEmptyNameEmptiesIt) {
  CVariables map;
  map.setInteger("s.x", 1);
  map.setInteger("y", 1);
  map.erase("");
  EXPECT_TRUE(map.empty());
}

TEST(VariableStoreTest, LocalFrameShadowsReadsButWritesGoGlobal) {
  CVelkoraVariables store;
  store.setString("x", "global");
  store.pushFrame();
  store.topFrame()->setString("x", "local");
  EXPECT_EQ(store.asString("x"), "local");
  EXPECT_EQ(store.find("x")->asString(), "local");

  // Writes through the store go to the global map even while a frame shadows the name, so reads
  // still see "local".
  store.setString("x", "changed");
  EXPECT_EQ(store.asString("x"), "local");
  EXPECT_EQ(store.topFrame()->asString("x"), "local");

  store.popFrame();
  EXPECT_EQ(store.asString("x"), "changed");
  // popFrame with no frame left does nothing.
  store.popFrame();  // no frame: nothing happens
  EXPECT_EQ(store.topFrame(), nullptr);
}

TEST(VariableStoreTest, OnlyTheTopFrameIsVisible) {
  CVelkoraVariables store;
  store.pushFrame();
  store.topFrame()->setString("outer", "1");
  store.pushFrame();
  // Only the top frame is consulted; the outer frame stays hidden until the inner one is popped.
  EXPECT_EQ(store.find("outer"), nullptr);
  store.popFrame();
  EXPECT_EQ(store.asString("outer"), "1");
}

TEST(VariableStoreTest, GameVariablesChangedOnlyOnRealChange) {
  CVelkoraVariables store;
  store.setInteger("g.a", 5);
  store.setString("g.b", "x");
  EXPECT_TRUE(store.gameVariablesChanged());
  store.setGameVariablesChanged(false);

  // None of these set the flag: equal integers, equal strings, the text "5" over the integer 5,
  // non-"g." names, and erasing a missing name. Erasing an existing "g." name does set it.
  store.setInteger("g.a", 5);
  store.setString("g.b", "x");
  store.setString("g.a", "5");   // same text as the integer
  store.setInteger("x", 9);      // not a game variable
  store.setString("s.y", "1");
  store.erase("nothing");
  EXPECT_FALSE(store.gameVariablesChanged());

  store.setString("g.b", "y");
  EXPECT_TRUE(store.gameVariablesChanged());
  store.setGameVariablesChanged(false);
  store.erase("g.b");
  EXPECT_TRUE(store.gameVariablesChanged());
}

// "s." names drive their own flag, independently of the game flag.
TEST(VariableStoreTest, SystemVariablesHaveTheirOwnChangedFlag) {
  CVelkoraVariables store;
  store.setInteger("s.bgmvol", 1000);
  EXPECT_TRUE(store.systemVariablesChanged());
  EXPECT_FALSE(store.gameVariablesChanged());
  store.setSystemVariablesChanged(false);
  store.setInteger("s.bgmvol", 1000);
  store.setInteger("g.x", 1);
  EXPECT_FALSE(store.systemVariablesChanged());
  store.setInteger("s.bgmvol", 500);
  EXPECT_TRUE(store.systemVariablesChanged());
  store.setSystemVariablesChanged(false);
  store.erase("s.bgmvol");
  EXPECT_TRUE(store.systemVariablesChanged());
}

// Setting a value equal to the stored one keeps the stored form ("05" stays a string); a different
// value replaces it with an integer.
TEST(VariableStoreTest, SettingAnEqualValueKeepsTheStoredForm) {
  CVelkoraVariables store;
  store.setString("n", "05");
  store.setInteger("n", 5);
  EXPECT_TRUE(store.find("n")->holdsString());
  EXPECT_EQ(store.asString("n"), "05");
  store.setInteger("n", 6);
  EXPECT_FALSE(store.find("n")->holdsString());
}

TEST(VariableStoreTest, PrefixSelectionsAndRestore) {
  CVelkoraVariables store;
  store.setInteger("g.count", 3);
  store.setString("s.name", "n");
  store.setString("t.tmp", "t");
  store.setInteger("slot", 5);
  // Selections return text forms. playThroughTexts leaves out the "g.", "s." and "t." names, so
  // only slot appears.
  EXPECT_EQ(store.textsWithPrefix("g."), (CVelkoraVariables::TextMap{{"g.count", "3"}}));
  EXPECT_EQ(store.textsWithPrefix("s."), (CVelkoraVariables::TextMap{{"s.name", "n"}}));
  EXPECT_EQ(store.playThroughTexts(), (CVelkoraVariables::TextMap{{"slot", "5"}}));

  store.setGameVariablesChanged(false);
  store.setSystemVariablesChanged(false);
  // restoreTexts writes and adds names without setting either changed flag, and leaves names not
  // in the map alone.
  store.restoreTexts({{"g.count", "4"}, {"g.new", "x"}, {"s.name", "m"}});
  EXPECT_FALSE(store.gameVariablesChanged());
  EXPECT_FALSE(store.systemVariablesChanged());
  EXPECT_EQ(store.asInteger("g.count"), 4);
  EXPECT_EQ(store.asString("s.name"), "m");
  EXPECT_EQ(store.asString("slot"), "5");
}

TEST(VariableStoreTest, SlotRoundTripTurnsIntegersIntoStringsAndDropsTemporaries) {
  CVelkoraVariables saved;
  saved.setInteger("v", 5);
  const CVelkoraVariables::TextMap slot = saved.playThroughTexts();

  CVelkoraVariables store;
  store.setString("t.before", "1");
  store.setString("old", "1");
  store.setString("g.keep", "1");
  // clearPlayThrough removes "t." and unprefixed names but keeps "g." ones. The restored v comes
  // back as the string "5", because the slot holds text.
  store.clearPlayThrough();
  store.restoreTexts(slot);
  EXPECT_EQ(store.find("t.before"), nullptr);
  EXPECT_EQ(store.find("old"), nullptr);
  EXPECT_EQ(store.asString("g.keep"), "1");
  ASSERT_NE(store.find("v"), nullptr);
  EXPECT_TRUE(store.find("v")->holdsString());
  EXPECT_EQ(store.asInteger("v"), 5);
}

TEST(VariableStoreTest, QuoteSetStartsWithTheApostrophe) {
  CVelkoraVariables store;
  // The quote set holds exactly the apostrophe.
  EXPECT_EQ(store.quoteCharacters(), (CCompute::QuoteSet{'\''}));
}

}  // namespace
}  // namespace velkora

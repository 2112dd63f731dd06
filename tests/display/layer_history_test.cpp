// CLayerHistory: the merge rules of the recorded layer tags.
#include <gtest/gtest.h>

#include "display/layer_history.h"

namespace velkora {
namespace {

// Every tag in these tests gets the same third argument, so the tags differ only in their name and
// params.
CScriptBlock tag(const std::string& name, CScriptBlock::Params params) { return CScriptBlock(name, std::move(params), 1); }

// Lists the tag names under a path in recorded order. A path that find does not know gives an
// empty vector, so a missing path compares equal to an empty list.
std::vector<std::string> names(const CLayerHistory& history, const std::string& path) {
  std::vector<std::string> out;
  if (const CLayerHistory::Blocks* blocks = history.find(path)) {
    for (const CScriptBlock& block : *blocks) out.push_back(block.name());
  }
  return out;
}

// replace discards the earlier lytween and leaves only lyc. The second mergeProperties folds into
// the existing lyprop at index 1, ahead of lyedit, rather than appending. Per key the newer value
// wins: left becomes 5, top keeps 2 and alpha 9 is added.
TEST(LayerHistoryTest, LycReplacesAndLypropMergesInPlace) {
  CLayerHistory h;
  h.append("bg", tag("lytween", {{"id", "bg"}}));
  h.replace("bg", tag("lyc", {{"id", "bg"}, {"file", "a"}}));
  EXPECT_EQ(names(h, "bg"), (std::vector<std::string>{"lyc"}));
  h.mergeProperties("bg", tag("lyprop", {{"id", "bg"}, {"left", "1"}, {"top", "2"}}));
  h.append("bg", tag("lyedit", {{"id", "bg"}}));
  h.mergeProperties("bg", tag("lyprop", {{"id", "bg"}, {"left", "5"}, {"alpha", "9"}}));
  EXPECT_EQ(names(h, "bg"), (std::vector<std::string>{"lyc", "lyprop", "lyedit"}));
  const CScriptBlock& merged = (*h.find("bg"))[1];
  EXPECT_EQ(merged.get("left"), "5");
  EXPECT_EQ(merged.get("top"), "2");
  EXPECT_EQ(merged.get("alpha"), "9");
}

// removeTag with "lytween" takes out both tweens, the looping one and the yoyo one. Removing the
// last remaining tags then deletes the path itself.
TEST(LayerHistoryTest, TweensAppendAndLytweendelRemovesThem) {
  CLayerHistory h;
  h.replace("x", tag("lyc", {{"id", "x"}}));
  h.append("x", tag("lytween", {{"id", "x"}, {"loop", "-1"}}));
  h.mergeProperties("x", tag("lyprop", {{"id", "x"}, {"left", "100"}}));
  h.append("x", tag("lytween", {{"id", "x"}, {"yoyo", "-1"}}));
  h.removeTag("x", "lytween");
  EXPECT_EQ(names(h, "x"), (std::vector<std::string>{"lyc", "lyprop"}));
  h.removeTag("x", "lyc");
  h.removeTag("x", "lyprop");
  EXPECT_EQ(h.find("x"), nullptr);  // emptied paths go
}

// Forgetting "a.b" leaves "a" untouched. move carries the whole tag list over to the new path.
TEST(LayerHistoryTest, ForgetMoveAndClear) {
  CLayerHistory h;
  h.replace("a", tag("lyc", {}));
  h.replace("a.b", tag("lyc", {}));
  h.forget("a.b");
  EXPECT_EQ(h.find("a.b"), nullptr);
  EXPECT_NE(h.find("a"), nullptr);
  h.move("a", "z");
  EXPECT_EQ(h.find("a"), nullptr);
  EXPECT_EQ(names(h, "z"), (std::vector<std::string>{"lyc"}));
  h.clear();
  EXPECT_TRUE(h.entries().empty());
}

// Event records are matched by mode and type. A second click init replaces the first and ends up
// at the back, so the size stays 2. A disable adds its own record, and a repeated disable for
// click replaces it, giving size 3. enable drops the disable record, and reset drops the remaining
// click record, leaving only the rollover.
TEST(LayerHistoryTest, EventModes) {
  CLayerHistory h;
  h.recordEvent("b", tag("lyevent", {{"mode", "init"}, {"type", "click"}, {"label", "one"}}));
  h.recordEvent("b", tag("lyevent", {{"mode", "init"}, {"type", "rollover"}}));
  h.recordEvent("b", tag("lyevent", {{"mode", "init"}, {"type", "click"}, {"label", "two"}}));
  ASSERT_EQ(h.find("b")->size(), 2u);
  EXPECT_EQ(h.find("b")->back().get("label"), "two");
  h.recordEvent("b", tag("lyevent", {{"mode", "disable"}, {"type", "click"}}));
  h.recordEvent("b", tag("lyevent", {{"mode", "disable"}, {"type", "click"}, {"extra", "1"}}));
  ASSERT_EQ(h.find("b")->size(), 3u);
  EXPECT_EQ(h.find("b")->back().get("extra"), "1");
  h.recordEvent("b", tag("lyevent", {{"mode", "enable"}, {"type", "click"}}));
  ASSERT_EQ(h.find("b")->size(), 2u);
  h.recordEvent("b", tag("lyevent", {{"mode", "reset"}, {"type", "click"}}));
  ASSERT_EQ(h.find("b")->size(), 1u);
  EXPECT_EQ(h.find("b")->front().get("type"), "rollover");
}

}  // namespace
}  // namespace velkora

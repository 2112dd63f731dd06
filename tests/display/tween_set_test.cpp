// CTweenSet: the open/append/close cycle of a block of chained tweens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/tween.h"
#include "display/tween_registry.h"
#include "display/tween_set.h"

namespace velkora {
namespace {

// A float tween with no setter whose completion appends `name`, so `events` shows the order in
// which the queued tweens end.
std::unique_ptr<TTween<float>> recording(std::vector<std::string>& events, const std::string& name,
                                         unsigned int duration) {
  return std::make_unique<TTween<float>>(0, 1, duration, nullptr,
                                         [&events, name] { events.push_back(name); });
}

// append() returns false while a block is open. close() registers a single queue, and `targets`
// lists each name once, in order of first use: the second "bg" adds nothing. Timing: "first" ends
// at 100, "second" at 200, and the zero-length "third" ends in that same update.
TEST(TweenSetTest, ClosedBlockRegistersOneQueueForAllTargets) {
  CTweenRegistry registry;
  CTweenSet set;
  std::vector<std::string> done;
  EXPECT_FALSE(set.isOpen());
  set.open();
  ASSERT_TRUE(set.isOpen());
  EXPECT_FALSE(set.append(recording(done, "first", 100), "bg"));
  EXPECT_FALSE(set.append(recording(done, "second", 100), "~msg"));
  EXPECT_FALSE(set.append(recording(done, "third", 0), "bg"));
  EXPECT_EQ(set.queuedCount(), 3u);
  EXPECT_EQ(registry.size(), 0u);  // nothing runs before the block closes

  std::optional<CTweenSet::Closed> closed = set.close(registry);
  ASSERT_TRUE(closed.has_value());
  EXPECT_FALSE(set.isOpen());
  EXPECT_EQ(closed->targets, (std::vector<std::string>{"bg", "~msg"}));
  EXPECT_TRUE(registry.contains(closed->id));
  EXPECT_EQ(registry.size(), 1u);

  registry.update(0);
  registry.update(100);
  EXPECT_EQ(done, (std::vector<std::string>{"first"}));
  registry.update(200);
  EXPECT_EQ(done, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_FALSE(registry.contains(closed->id));
}

TEST(TweenSetTest, OpeningAnOpenBlockKeepsItsQueue) {
  CTweenSet set;
  std::vector<std::string> done;
  set.open();
  set.append(recording(done, "a", 10), "x");
  // open() on an open block keeps its queued tweens and targets.
  set.open();
  EXPECT_EQ(set.queuedCount(), 1u);
  EXPECT_EQ(set.targets(), (std::vector<std::string>{"x"}));
}

TEST(TweenSetTest, WithoutAnOpenBlockNothingIsQueuedOrRegistered) {
  CTweenRegistry registry;
  CTweenSet set;
  std::vector<std::string> done;
  // With no open block, append() returns true and queues nothing. close() then returns nothing and
  // uses up no id.
  EXPECT_TRUE(set.append(recording(done, "a", 10), "x"));
  EXPECT_FALSE(set.close(registry).has_value());
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(registry.nextId(), 0);
}

// An empty block still registers a queue, and the first update ends and deletes it.
TEST(TweenSetTest, EmptyBlockRegistersAQueueThatEndsAtOnce) {
  CTweenRegistry registry;
  CTweenSet set;
  set.open();
  std::optional<CTweenSet::Closed> closed = set.close(registry);
  ASSERT_TRUE(closed.has_value());
  EXPECT_TRUE(closed->targets.empty());
  registry.update(0);
  EXPECT_EQ(registry.size(), 0u);
}

TEST(TweenSetTest, DiscardDropsTheOpenBlock) {
  CTweenRegistry registry;
  CTweenSet set;
  std::vector<std::string> done;
  set.open();
  set.append(recording(done, "a", 10), "x");
  // discard() drops the queued tweens without running their completions and closes the block.
  set.discard();
  EXPECT_FALSE(set.isOpen());
  EXPECT_TRUE(set.targets().empty());
  EXPECT_FALSE(set.close(registry).has_value());
  EXPECT_TRUE(done.empty());
}

}  // namespace
}  // namespace velkora

// CTweenRegistry: ids, the per-frame step, tweens registered during the step
// (side map), stop and finish by id, clearing, and callbacks into the
// registry from setters, completions and destructors.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "display/tween.h"
#include "display/tween_queue.h"
#include "display/tween_registry.h"

namespace velkora {
namespace {

using Events = std::vector<std::string>;

// Keeps each setter value and completion as "name=value" or "name done"; take() swaps the list out
// and leaves it empty, so each check sees only what happened since the last take.
struct Log {
  Events events;

  std::unique_ptr<TTween<int>> tween(const std::string& name, double from, double to, unsigned int duration) {
    return std::make_unique<TTween<int>>(
        from, to, duration, [this, name](int v) { events.push_back(name + "=" + std::to_string(v)); },
        [this, name] { events.push_back(name + " done"); });
  }
  Events take() {
    Events out;
    out.swap(events);
    return out;
  }
};

// Null is refused with -1 and uses up no id, so "c" gets 2. All three tweens run 10 ms, so
// update(0) then update(10) ends and deletes every one; "d" still gets 3.
TEST(TweenRegistryTest, IdsCountUpFromZero) {
  CTweenRegistry registry;
  Log log;
  EXPECT_EQ(registry.add(log.tween("a", 0, 1, 10)), 0);
  EXPECT_EQ(registry.add(log.tween("b", 0, 1, 10)), 1);
  EXPECT_EQ(registry.add(nullptr), -1);
  EXPECT_EQ(registry.add(log.tween("c", 0, 1, 10)), 2);
  EXPECT_EQ(registry.size(), 3u);
  // Ids are not reused when a tween goes.
  registry.update(0);
  registry.update(10);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(registry.add(log.tween("d", 0, 1, 10)), 3);
}

TEST(TweenRegistryTest, CounterWrapsAroundPastIdsInUse) {
  CTweenRegistry registry;
  Log log;
  EXPECT_EQ(registry.add(log.tween("zero", 0, 1, 10)), 0);
  // Set the counter to INT_MAX. It hands out INT_MAX, then wraps; 0 is still held by "zero", so it
  // skips to 1 and leaves the counter at 2.
  registry.setNextId(INT_MAX);
  EXPECT_EQ(registry.add(log.tween("max", 0, 1, 10)), INT_MAX);
  EXPECT_EQ(registry.add(log.tween("next", 0, 1, 10)), 1);
  EXPECT_EQ(registry.nextId(), 2);
}

// Tweens are advanced in id order: "long" (id 0) logs before "short" (id 1). At 1100, "long"
// (0→100 over 200 ms) is 100 ms in, giving 50. "short" ends and is deleted in that same step, so
// find() returns null for it.
TEST(TweenRegistryTest, StepAdvancesInIdOrderAndDeletesFinishedTweens) {
  CTweenRegistry registry;
  Log log;
  const int longer = registry.add(log.tween("long", 0, 100, 200));
  const int shorter = registry.add(log.tween("short", 0, 10, 100));
  registry.update(1000);
  EXPECT_EQ(log.take(), (Events{"long=0", "short=0"}));
  registry.update(1100);
  EXPECT_EQ(log.take(), (Events{"long=50", "short=10", "short done"}));
  EXPECT_TRUE(registry.contains(longer));
  EXPECT_FALSE(registry.contains(shorter));
  EXPECT_EQ(registry.find(shorter), nullptr);
  registry.update(1200);
  EXPECT_EQ(log.take(), (Events{"long=100", "long done"}));
  EXPECT_EQ(registry.size(), 0u);
}

// The completion runs inside update(100), while updating() is true. The tween it adds gets id 2
// and contains() sees it at once, but it is not advanced in that pass. "third" (id 1, already in
// the main map) is advanced. "second" starts at its first update, 150, so it logs 50 then, and at
// 250 logs 60 and ends.
TEST(TweenRegistryTest, TweenAddedDuringTheStepWaitsForTheNextOne) {
  CTweenRegistry registry;
  Log log;
  int added = -2;
  bool visibleAtOnce = false;
  auto first = log.tween("first", 0, 10, 100);
  first->setCompletion([&] {
    log.events.push_back("first done");
    EXPECT_TRUE(registry.updating());
    added = registry.add(log.tween("second", 50, 60, 100));
    visibleAtOnce = registry.contains(added);
  });
  registry.add(std::move(first));
  // A later id in the main map is still advanced in the same pass.
  registry.add(log.tween("third", 0, 100, 1000));
  registry.update(0);
  log.take();
  registry.update(100);
  EXPECT_EQ(log.take(), (Events{"first=10", "first done", "third=10"}));
  EXPECT_EQ(added, 2);
  EXPECT_TRUE(visibleAtOnce);
  EXPECT_FALSE(registry.updating());
  registry.update(150);
  EXPECT_EQ(log.take(), (Events{"third=15", "second=50"}));
  registry.update(250);
  EXPECT_EQ(log.take(), (Events{"third=25", "second=60", "second done"}));
}

TEST(TweenRegistryTest, TweenAddedDuringTheStepCanBeStoppedBeforeItRuns) {
  CTweenRegistry registry;
  Log log;
  auto first = log.tween("first", 0, 1, 0);
  // The tween added by the completion is stopped at once. It is still counted after update(0) and
  // is gone after update(10), without applying any value. The completion set here logs nothing, so
  // only "first=1" appears.
  first->setCompletion([&] { registry.stop(registry.add(log.tween("never", 0, 1, 100))); });
  registry.add(std::move(first));
  registry.update(0);
  EXPECT_EQ(registry.size(), 1u);
  registry.update(10);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(log.take(), (Events{"first=1"}));
}

TEST(TweenRegistryTest, StopByIdCancelsWithoutEndValueOrCompletion) {
  CTweenRegistry registry;
  Log log;
  const int id = registry.add(log.tween("a", 0, 100, 1000));
  registry.update(0);
  registry.update(250);
  log.take();
  // Stopping applies no end value and runs no completion. The last value, 25 at 250 ms, stays as
  // it was.
  registry.stop(id);
  // Still held until the next step deletes it.
  EXPECT_TRUE(registry.contains(id));
  registry.update(500);
  EXPECT_FALSE(registry.contains(id));
  EXPECT_TRUE(log.take().empty());
  // Ids that are already deleted, or were never handed out, are ignored.
  registry.stop(id);  // unknown now: nothing happens
  registry.stop(12345);
}

TEST(TweenRegistryTest, FinishByIdAppliesTheEndAndRunsTheCompletionOnce) {
  CTweenRegistry registry;
  Log log;
  const int id = registry.add(log.tween("a", 0, 100, 1000));
  registry.update(0);
  log.take();
  registry.finish(id);
  // A second finish() of an already finished tween adds nothing: the end value and the completion
  // appear once.
  registry.finish(id);
  EXPECT_EQ(log.take(), (Events{"a=100", "a done"}));
  registry.update(10);
  EXPECT_FALSE(registry.contains(id));
  EXPECT_TRUE(log.take().empty());
  registry.finish(-1);
}

// In update(100) the order is "earlier" (id 0) to 10, then "trigger" ends. Its completion finishes
// "later" (id 2) before that tween's turn, so "later" logs its end and completion there. Stopping
// "earlier" after its turn leaves it counted until the step at 200.
TEST(TweenRegistryTest, CompletionMayFinishOrStopOtherTweens) {
  CTweenRegistry registry;
  Log log;
  int later = -1, earlier = -1;
  earlier = registry.add(log.tween("earlier", 0, 100, 1000));
  auto trigger = log.tween("trigger", 0, 1, 100);
  trigger->setCompletion([&] {
    log.events.push_back("trigger done");
    registry.finish(later);
    registry.stop(earlier);
  });
  registry.add(std::move(trigger));
  later = registry.add(log.tween("later", 0, 100, 1000));
  registry.update(0);
  log.take();
  registry.update(100);
  EXPECT_EQ(log.take(), (Events{"earlier=10", "trigger=1", "trigger done", "later=100", "later done"}));
  EXPECT_EQ(registry.size(), 1u);  // earlier: stopped after its turn, goes next step
  registry.update(200);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_TRUE(log.take().empty());
}

TEST(TweenRegistryTest, ClearDeletesEverythingWithoutCompletions) {
  CTweenRegistry registry;
  Log log;
  registry.add(log.tween("a", 0, 1, 100));
  registry.add(log.tween("b", 0, 1, 100));
  // clear() deletes without completions but does not reset the counter, so "c" gets 2.
  registry.clear();
  EXPECT_EQ(registry.size(), 0u);
  registry.update(0);
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(registry.add(log.tween("c", 0, 1, 100)), 2);
}

// Clearing from a completion inside the step does not cut the pass short: "second" still logs 0.
// "side" never runs, and after the step nothing is left.
TEST(TweenRegistryTest, ClearDuringTheStepTakesEffectWhenItEnds) {
  CTweenRegistry registry;
  Log log;
  auto first = log.tween("first", 0, 1, 0);
  first->setCompletion([&] {
    registry.add(log.tween("side", 0, 1, 100));
    registry.clear();
  });
  registry.add(std::move(first));
  registry.add(log.tween("second", 0, 1, 100));
  registry.update(0);
  EXPECT_EQ(log.take(), (Events{"first=1", "second=0"}));
  EXPECT_EQ(registry.size(), 0u);
}

TEST(TweenRegistryTest, NestedStepIsIgnored) {
  CTweenRegistry registry;
  int calls = 0;
  // The setter calls update() again while the step is running. That inner call applies nothing, so
  // the setter runs only once.
  registry.add(std::make_unique<TTween<int>>(0, 100, 1000, [&](int) {
    ++calls;
    registry.update(500);
  }));
  registry.update(0);
  EXPECT_EQ(calls, 1);
}

// A tween's captures may own objects whose destructors reach back into the
// registry (a layer stops the tweens bound to it when it goes).
struct CallsBackOnRelease {
  CallsBackOnRelease(CTweenRegistry* r, int id) : registry(r), stopId(id) {}
  CallsBackOnRelease(const CallsBackOnRelease&) = delete;
  CTweenRegistry* registry;
  int stopId;
  // Stop, find and add on the registry from a destructor. The registry must accept all three while
  // it is deleting or clearing tweens.
  ~CallsBackOnRelease() {
    registry->stop(stopId);
    registry->find(stopId);
    registry->add(std::make_unique<TTween<int>>(0, 1, 10, nullptr));
  }
};

TEST(TweenRegistryTest, DestructorsOfDeletedTweensMayCallBackIn) {
  CTweenRegistry registry;
  auto holder = std::make_shared<CallsBackOnRelease>(&registry, 1);
  registry.add(std::make_unique<TTween<int>>(0, 1, 10, [holder](int) {}));
  const int other = registry.add(std::make_unique<TTween<int>>(0, 1, 1000, nullptr));
  ASSERT_EQ(other, 1);
  // The first tween's setter now holds the last reference, so deleting that tween runs the
  // destructor above.
  holder.reset();
  registry.update(0);
  // The first ends; its release stops `other` (deleted later in the same
  // pass, being after it) and adds a tween (to the side map).
  registry.update(10);
  EXPECT_FALSE(registry.contains(other));
  EXPECT_EQ(registry.size(), 1u);

  // Stop id 99 matches no tween. clear() deletes the tween that owns this object, and the tween
  // its destructor adds is not left behind either: size is 0.
  auto again = std::make_shared<CallsBackOnRelease>(&registry, 99);
  registry.add(std::make_unique<TTween<int>>(0, 1, 10, [again](int) {}));
  again.reset();
  registry.clear();
  EXPECT_EQ(registry.size(), 0u);
}

// A CTweenQueue is added like a tween. Both of its zero-length tweens end in the first update, so
// the queue ends and is deleted in that same step.
TEST(TweenRegistryTest, QueuesAreTweensOfTheRegistry) {
  CTweenRegistry registry;
  Log log;
  auto queue = std::make_unique<CTweenQueue>();
  queue->append(log.tween("a", 0, 1, 0));
  queue->append(log.tween("b", 0, 1, 0));
  const int id = registry.add(std::move(queue));
  registry.update(0);
  EXPECT_EQ(log.take(), (Events{"a=1", "a done", "b=1", "b done"}));
  EXPECT_FALSE(registry.contains(id));
}

TEST(TweenRegistryTest, ProcessWideRegistryIsDeletedAtExit) {
  // Start from a fresh instance. instance() returns one object until destroy() deletes it; the
  // next instance() is empty with the counter back at 0. The closing destroy() leaves none for
  // other tests.
  CTweenRegistry::destroy();
  Log log;
  CTweenRegistry& registry = CTweenRegistry::instance();
  EXPECT_EQ(&registry, &CTweenRegistry::instance());
  EXPECT_EQ(registry.add(log.tween("a", 0, 1, 100)), 0);
  // A float tween sits beside an int tween in the same registry. destroy() runs neither one's
  // completion.
  registry.add(std::make_unique<TTween<float>>(0, 1, 100, nullptr));
  CTweenRegistry::destroy();
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(CTweenRegistry::instance().size(), 0u);
  EXPECT_EQ(CTweenRegistry::instance().nextId(), 0);
  CTweenRegistry::destroy();
}

}  // namespace
}  // namespace velkora

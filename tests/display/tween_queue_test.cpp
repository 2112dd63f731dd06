// CTweenQueue: order, several short tweens in one frame, stop and finish of
// the whole queue, and stop/finish arriving from inside a queued tween.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/tween.h"
#include "display/tween_queue.h"

namespace velkora {
namespace {

// Every value and completion of the queued tweens, as "name=value" and
// "name done", in the order they happened.
struct Log {
  std::vector<std::string> events;

  std::unique_ptr<TTween<int>> tween(const std::string& name, double from, double to, unsigned int duration) {
    return std::make_unique<TTween<int>>(
        from, to, duration, [this, name](int v) { events.push_back(name + "=" + std::to_string(v)); },
        [this, name] { events.push_back(name + " done"); });
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
};

using Events = std::vector<std::string>;

TEST(TweenQueueTest, PlaysTweensOneAfterAnother) {
  Log log;
  CTweenQueue queue;
  queue.append(log.tween("a", 0, 10, 100));
  queue.append(log.tween("b", 0, 20, 100));
  EXPECT_FALSE(queue.update(1000));
  EXPECT_EQ(log.take(), (Events{"a=0"}));
  EXPECT_FALSE(queue.update(1050));
  EXPECT_EQ(log.take(), (Events{"a=5"}));
  // a ends; b starts with the same time.
  EXPECT_FALSE(queue.update(1100));
  EXPECT_EQ(log.take(), (Events{"a=10", "a done", "b=0"}));
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_FALSE(queue.update(1150));
  EXPECT_EQ(log.take(), (Events{"b=10"}));
  EXPECT_TRUE(queue.update(1200));
  EXPECT_EQ(log.take(), (Events{"b=20", "b done"}));
  EXPECT_TRUE(queue.empty());
}

TEST(TweenQueueTest, ZeroLengthTweensAllEndInOneFrame) {
  Log log;
  CTweenQueue queue;
  queue.append(log.tween("a", 0, 1, 0));
  queue.append(log.tween("b", 0, 2, 0));
  queue.append(log.tween("c", 0, 3, 100));
  EXPECT_FALSE(queue.update(500));
  EXPECT_EQ(log.take(), (Events{"a=1", "a done", "b=2", "b done", "c=0"}));
}

TEST(TweenQueueTest, DelayOfALaterTweenCountsFromItsTurn) {
  Log log;
  CTweenQueue queue;
  queue.append(log.tween("a", 0, 1, 100));
  auto b = log.tween("b", 0, 10, 100);
  b->setDelay(50);
  queue.append(std::move(b));
  queue.update(0);
  queue.update(100);  // a ends, b starts waiting until 150
  log.take();
  queue.update(140);
  queue.update(200);
  EXPECT_EQ(log.take(), (Events{"b=0", "b=5"}));
}

TEST(TweenQueueTest, EmptyQueueIsFinished) {
  CTweenQueue queue;
  queue.append(nullptr);
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(queue.update(0));
}

TEST(TweenQueueTest, StopEndsEveryTweenWithoutCompletions) {
  Log log;
  CTweenQueue queue;
  queue.append(log.tween("a", 0, 10, 100));
  queue.append(log.tween("b", 0, 20, 100));
  queue.update(0);
  queue.update(50);
  log.take();
  queue.stop();
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(queue.update(60));
  EXPECT_TRUE(log.take().empty());
}

TEST(TweenQueueTest, FinishAppliesEveryEndValueInOrder) {
  Log log;
  CTweenQueue queue;
  queue.append(log.tween("a", 0, 10, 100));
  queue.append(log.tween("b", 0, 20, 100));
  queue.append(log.tween("c", 5, 30, 100));
  queue.update(0);
  log.take();
  queue.finish();
  EXPECT_EQ(log.take(), (Events{"a=10", "a done", "b=20", "b done", "c=30", "c done"}));
  EXPECT_TRUE(queue.update(10));
  EXPECT_TRUE(log.take().empty());
}

// A queued tween's completion ends the queue it belongs to (for example by
// deleting the layer the queue is bound to). The running tween must survive
// until its update has returned, and every completion runs once.
TEST(TweenQueueTest, FinishFromInsideAQueuedCompletion) {
  Log log;
  CTweenQueue queue;
  auto a = log.tween("a", 0, 10, 100);
  a->setCompletion([&] {
    log.events.push_back("a done");
    queue.finish();
  });
  queue.append(std::move(a));
  queue.append(log.tween("b", 0, 20, 100));
  queue.append(log.tween("c", 0, 30, 100));
  queue.update(0);
  log.take();
  EXPECT_TRUE(queue.update(100));
  EXPECT_EQ(log.take(), (Events{"a=10", "a done", "b=20", "b done", "c=30", "c done"}));
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(queue.update(200));
  EXPECT_TRUE(log.take().empty());
}

TEST(TweenQueueTest, StopFromInsideAQueuedSetter) {
  Log log;
  CTweenQueue queue;
  auto a = std::make_unique<TTween<int>>(0, 10, 100, [&](int v) {
    log.events.push_back("a=" + std::to_string(v));
    if (v == 5) queue.stop();
  });
  queue.append(std::move(a));
  queue.append(log.tween("b", 0, 20, 100));
  EXPECT_FALSE(queue.update(0));
  EXPECT_TRUE(queue.update(50));
  EXPECT_EQ(log.take(), (Events{"a=0", "a=5"}));
  EXPECT_TRUE(queue.update(100));
  EXPECT_TRUE(log.take().empty());
}

// Something a queued tween holds stops the queue when it is released (a
// layer whose last owner was the tween's setter).
TEST(TweenQueueTest, ReleasingATweenMayStopTheQueue) {
  CTweenQueue queue;
  struct StopsOnRelease {
    explicit StopsOnRelease(CTweenQueue* q) : queue(q) {}
    StopsOnRelease(const StopsOnRelease&) = delete;
    CTweenQueue* queue;
    ~StopsOnRelease() { queue->stop(); }
  };
  auto holder = std::make_shared<StopsOnRelease>(&queue);
  queue.append(std::make_unique<TTween<int>>(0, 1, 0, [holder](int) {}));
  holder.reset();
  int bValues = 0;
  queue.append(std::make_unique<TTween<int>>(0, 1, 100, [&](int) { ++bValues; }));
  EXPECT_TRUE(queue.update(0));
  EXPECT_EQ(bValues, 0);
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace velkora

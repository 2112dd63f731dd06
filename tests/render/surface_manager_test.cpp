// CSurfaceManager: sharing, the byte-bounded cache, the load queue and the
// loader thread. Images are real PNG files in a temporary game folder; a
// gate in front of the PNG loader holds chosen files inside the decoder so
// that the thread's state is known when the test acts (no timing).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "file/file.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "render/memory_renderer.h"
#include "render/surface.h"
#include "render/surface_manager.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// Counts decodes per file name and can hold chosen names until opened.
class GatedLoader : public IImageLoader {
 public:
  void extensions(std::vector<std::string>& out) const override { out.push_back("png"); }
  bool load(ISurface& surface, CFile& file) override {
    const std::string name = file.name();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++decodes_[name];
      ++entered_[name];
      changed_.notify_all();
      changed_.wait(lock, [&] { return closed_.count(name) == 0; });
    }
    const bool failed = png_.load(surface, file);
    std::lock_guard<std::mutex> lock(mutex_);
    ++finished_[name];
    changed_.notify_all();
    return failed;
  }

  void close(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.insert(name);
  }
  void open(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.erase(name);
    changed_.notify_all();
  }
  // Blocks until a decode of name has started (count times in all).
  void waitEntered(const std::string& name, int count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return entered_[name] >= count; });
  }
  int decodes(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return decodes_[name];
  }
  int finished(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_[name];
  }

 private:
  CPng png_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> closed_;
  std::map<std::string, int> decodes_, entered_, finished_;
};

// Polls a condition that the loader thread will make true; fails the test
// rather than hanging when it never does.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 20000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

class SurfaceManagerTest : public ::testing::Test {
 protected:
  // Each image is 4 x 4 pixels of 4 bytes: 64 bytes.
  static constexpr int64_t kImageBytes = 64;

  void SetUp() override {
    scope_ = std::make_unique<test::CurrentDirScope>(dir_.path());
    CSurface surface;
    ASSERT_FALSE(surface.create(4, 4, ISurface::PIXEL_A8R8G8B8));
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"}) {
      surface.fill(static_cast<uint32_t>(name[0]) * 0x01010101u);
      std::vector<uint8_t> png;
      ASSERT_FALSE(CPng::encode(surface, png));
      test::writeFile(dir_.file(name), std::string(png.begin(), png.end()));
    }
    renderer_ = std::make_shared<CMemoryRenderer>(8, 8);
    gate_ = std::make_shared<GatedLoader>();
    loaders_ = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    loaders_->add(gate_);
  }

  void TearDown() override {
    manager_.reset();
    scope_.reset();
  }

  // One loader thread unless told otherwise, so that "the thread" is known.
  CSurfaceManager& make(int64_t limit, int loaderThreads = 1) {
    manager_ = std::make_unique<CSurfaceManager>(renderer_, loaders_, limit, loaderThreads);
    return *manager_;
  }

  test::TempDir dir_;
  std::unique_ptr<test::CurrentDirScope> scope_;
  std::shared_ptr<CMemoryRenderer> renderer_;
  std::shared_ptr<GatedLoader> gate_;
  std::shared_ptr<CImageLoaders> loaders_;
  std::unique_ptr<CSurfaceManager> manager_;
};

TEST_F(SurfaceManagerTest, SameNameSharesOneSurface) {
  CSurfaceManager& m = make(1 << 20);
  auto first = m.get("a.png");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0x61616161, first->pixel(0, 0));
  auto second = m.get("a.png");
  EXPECT_EQ(first, second);
  EXPECT_EQ(2, m.referenceCount(first));
  EXPECT_EQ(kImageBytes, m.totalBytes());

  m.release(first);
  EXPECT_EQ(1u, m.boundMap().size());
  m.release(second);
  EXPECT_EQ(0, m.referenceCount(first));
  EXPECT_TRUE(m.boundMap().empty());
  ASSERT_EQ(1u, m.cacheMap().size());
  EXPECT_EQ(first, m.cacheMap().at("a.png"));
  EXPECT_EQ(kImageBytes, m.totalBytes());

  // From the cache: the same surface, no second decode.
  EXPECT_EQ(first, m.get("a.png"));
  EXPECT_EQ(1, gate_->decodes("a.png"));
  EXPECT_TRUE(m.cacheMap().empty());
  EXPECT_EQ(1, m.referenceCount(first));
}

TEST_F(SurfaceManagerTest, NamesAreExactBytes) {
  CSurfaceManager& m = make(1 << 20);
  auto lower = m.get("a.png");
  ASSERT_NE(nullptr, lower);
  // The file layer finds A.PNG case-insensitively, but it is another name
  // to the manager and gets its own surface.
  auto upper = m.get("A.PNG");
  ASSERT_NE(nullptr, upper);
  EXPECT_NE(lower, upper);
  EXPECT_EQ(2u, m.boundMap().size());
}

TEST_F(SurfaceManagerTest, LimitZeroCachesNothing) {
  CSurfaceManager& m = make(0);
  auto surface = m.get("a.png");
  ASSERT_NE(nullptr, surface);
  m.release(surface);
  EXPECT_TRUE(m.cacheMap().empty());
  EXPECT_TRUE(m.boundMap().empty());
  EXPECT_EQ(0, m.totalBytes());
  // The holder keeps its pixels.
  EXPECT_EQ(0x61616161, surface->pixel(3, 3));
  m.get("a.png");
  EXPECT_EQ(2, gate_->decodes("a.png"));
}

TEST_F(SurfaceManagerTest, NegativeLimitCountsAsZero) {
  CSurfaceManager& m = make(-5);
  EXPECT_EQ(0, m.limitBytes());
  m.release(m.get("a.png"));
  EXPECT_TRUE(m.cacheMap().empty());
}

TEST_F(SurfaceManagerTest, OldestCachedSurfaceGoesFirst) {
  CSurfaceManager& m = make(kImageBytes * 2 + 10);
  m.release(m.get("a.png"));
  m.release(m.get("b.png"));
  EXPECT_EQ(2u, m.cacheMap().size());
  // Released while the total is over the limit: let go at once.
  auto c = m.get("c.png");
  m.release(c);
  EXPECT_EQ(0u, m.cacheMap().count("c.png"));
  EXPECT_EQ(kImageBytes * 2, m.totalBytes());

  // Bound surfaces push the total over the limit; the next get trims the
  // oldest cached one (a), not b.
  auto d = m.get("d.png");
  auto e = m.get("e.png");
  EXPECT_EQ(0u, m.cacheMap().count("a.png"));
  EXPECT_EQ(1u, m.cacheMap().count("b.png"));
  EXPECT_EQ(kImageBytes * 3, m.totalBytes());
  // Bound surfaces are never evicted, even far over the limit.
  auto f = m.get("f.png");
  m.trimCache();
  EXPECT_TRUE(m.cacheMap().empty());
  EXPECT_EQ(3u, m.boundMap().size());
  EXPECT_EQ(kImageBytes * 3, m.totalBytes());
}

TEST_F(SurfaceManagerTest, DroppingCachedSurfaces) {
  CSurfaceManager& m = make(1 << 20);
  auto a = m.get("a.png");
  auto b = m.get("b.png");
  auto c = m.get("c.png");
  m.release(a);
  m.release(b);
  m.release(c);
  m.dropCache("a.png");
  m.dropCache(b);
  EXPECT_EQ(1u, m.cacheMap().size());
  EXPECT_EQ(kImageBytes, m.totalBytes());
  // A bound surface is not in the cache; dropping it changes nothing.
  auto d = m.get("d.png");
  m.dropCache("d.png");
  m.dropCache(d);
  EXPECT_EQ(d, m.get("d.png"));
  m.dropAllCache();
  EXPECT_TRUE(m.cacheMap().empty());
  EXPECT_EQ(kImageBytes, m.totalBytes());
  // The next get of a dropped name reads the file again.
  EXPECT_NE(a, m.get("a.png"));
  EXPECT_EQ(2, gate_->decodes("a.png"));
}

TEST_F(SurfaceManagerTest, ReleaseByNameAndUnknownSurfaces) {
  CSurfaceManager& m = make(1 << 20);
  auto a = m.get("a.png");
  m.get("a.png");
  m.release("a.png");
  EXPECT_EQ(1, m.referenceCount(a));
  m.release("a.png");
  EXPECT_EQ(0, m.referenceCount(a));
  EXPECT_EQ(1u, m.cacheMap().count("a.png"));
  // Neither bound nor queued: nothing happens.
  m.release("a.png");
  m.release("never.png");
  m.release(std::make_shared<CSurface>());
  m.release(std::shared_ptr<ISurface>());
  EXPECT_EQ(1u, m.cacheMap().size());
  EXPECT_EQ(0, m.referenceCount(std::make_shared<CSurface>()));
}

TEST_F(SurfaceManagerTest, MissingOrUnreadableFileGivesNothing) {
  CSurfaceManager& m = make(1 << 20);
  test::writeFile(dir_.file("broken.png"), "not an image");
  EXPECT_EQ(nullptr, m.get("missing.png"));
  EXPECT_EQ(nullptr, m.get("broken.png"));
  EXPECT_TRUE(m.boundMap().empty());
  EXPECT_EQ(0, m.totalBytes());
  EXPECT_TRUE(bindSurface(m, "missing.png"));
}

TEST_F(SurfaceManagerTest, AsynchronousLoadBindsForTheRequest) {
  CSurfaceManager& m = make(1 << 20);
  gate_->close("a.png");
  EXPECT_EQ(nullptr, m.get("a.png", true));
  EXPECT_TRUE(m.isLoading());
  EXPECT_TRUE(isLoadingSurface(m));
  EXPECT_TRUE(m.isQueued("a.png"));
  // Asking again while it loads queues nothing more.
  EXPECT_EQ(nullptr, m.get("a.png", true));
  gate_->waitEntered("a.png");
  EXPECT_TRUE(m.isLoading());  // still at the front while being decoded
  gate_->open("a.png");
  ASSERT_TRUE(eventually([&] { return !m.isLoading(); }));
  EXPECT_FALSE(m.isQueued("a.png"));
  auto bound = m.boundMap();
  ASSERT_EQ(1u, bound.count("a.png"));
  EXPECT_EQ(1, m.referenceCount(bound["a.png"]));
  EXPECT_EQ(kImageBytes, m.totalBytes());
  // An asynchronous get of a bound name returns it at once.
  EXPECT_EQ(bound["a.png"], m.get("a.png", true));
  EXPECT_EQ(2, m.referenceCount(bound["a.png"]));
  EXPECT_EQ(1, gate_->decodes("a.png"));
}

TEST_F(SurfaceManagerTest, AsynchronousGetOfCachedNameReturnsIt) {
  CSurfaceManager& m = make(1 << 20);
  auto a = m.get("a.png");
  m.release(a);
  EXPECT_EQ(a, m.get("a.png", true));
  EXPECT_FALSE(m.isLoading());
}

TEST_F(SurfaceManagerTest, FailedAsynchronousLoadBindsNothing) {
  CSurfaceManager& m = make(1 << 20);
  bindSurfaceAsync(m, "missing.png");
  ASSERT_TRUE(eventually([&] { return !m.isLoading(); }));
  EXPECT_TRUE(m.boundMap().empty());
}

TEST_F(SurfaceManagerTest, UnbindCancelsQueuedLoad) {
  CSurfaceManager& m = make(1 << 20);
  gate_->close("a.png");
  bindSurfaceAsync(m, "a.png");
  bindSurfaceAsync(m, "b.png");
  gate_->waitEntered("a.png");
  // b is waiting behind a: cancelled before it starts.
  unbindSurface(m, "b.png");
  EXPECT_FALSE(m.isQueued("b.png"));
  // a is being decoded: cancelled, its result will be dropped.
  unbindSurface(m, "a.png");
  EXPECT_FALSE(m.isQueued("a.png"));
  EXPECT_FALSE(m.isLoading());
  // c, queued after the cancellations, is loaded after the thread has dealt
  // with a, so once c is done a's fate is known.
  bindSurfaceAsync(m, "c.png");
  gate_->open("a.png");
  ASSERT_TRUE(eventually([&] { return !m.isLoading(); }));
  auto bound = m.boundMap();
  EXPECT_EQ(1u, bound.size());
  EXPECT_EQ(1u, bound.count("c.png"));
  EXPECT_EQ(0, gate_->decodes("b.png"));
  EXPECT_EQ(kImageBytes, m.totalBytes());
}

TEST_F(SurfaceManagerTest, ClearLoadQueueCancelsEverything) {
  CSurfaceManager& m = make(1 << 20);
  gate_->close("a.png");
  m.get("a.png", true);
  m.get("b.png", true);
  m.get("c.png", true);
  gate_->waitEntered("a.png");
  clearSurfaceLoadQueue(m);
  EXPECT_FALSE(m.isLoading());
  m.get("d.png", true);
  gate_->open("a.png");
  ASSERT_TRUE(eventually([&] { return !m.isLoading(); }));
  auto bound = m.boundMap();
  EXPECT_EQ(1u, bound.size());
  EXPECT_EQ(1u, bound.count("d.png"));
  EXPECT_EQ(0, gate_->decodes("b.png") + gate_->decodes("c.png"));
}

TEST_F(SurfaceManagerTest, SynchronousGetWaitsForTheThreadsDecode) {
  CSurfaceManager& m = make(1 << 20);
  gate_->close("a.png");
  m.get("a.png", true);
  gate_->waitEntered("a.png");
  std::shared_ptr<ISurface> fromEngine;
  std::thread engine([&] { fromEngine = m.get("a.png"); });
  // The synchronous caller is parked on the condition variable before the
  // decode is let go, so the waiting path is what runs.
  ASSERT_TRUE(eventually([&] { return m.waitingCallers() == 1; }));
  gate_->open("a.png");
  engine.join();
  ASSERT_NE(nullptr, fromEngine);
  EXPECT_EQ(1, gate_->decodes("a.png"));
  // One binding for the asynchronous request, one for the synchronous get.
  EXPECT_EQ(2, m.referenceCount(fromEngine));
  EXPECT_EQ(0, m.waitingCallers());
}

TEST_F(SurfaceManagerTest, SynchronousGetOfWaitingNameLoadsItHere) {
  CSurfaceManager& m = make(1 << 20);
  gate_->close("a.png");
  m.get("a.png", true);
  m.get("b.png", true);
  gate_->waitEntered("a.png");
  // b is queued but not started: the engine thread decodes it itself.
  auto b = m.get("b.png");
  ASSERT_NE(nullptr, b);
  EXPECT_FALSE(m.isQueued("b.png"));
  EXPECT_EQ(1, m.referenceCount(b));
  gate_->open("a.png");
  ASSERT_TRUE(eventually([&] { return !m.isLoading(); }));
  EXPECT_EQ(1, gate_->decodes("b.png"));
  EXPECT_EQ(1, m.referenceCount(b));
  EXPECT_EQ(2u, m.boundMap().size());
}

// Two loader threads decode side by side, but a name finished early is
// bound only after the names queued before it, so scripts see the results
// in queue order; cancelling the name in front lets it through.
TEST_F(SurfaceManagerTest, TwoLoaderThreadsBindInQueueOrder) {
  CSurfaceManager& m = make(1 << 20, 2);
  EXPECT_EQ(2, m.loaderThreads());
  gate_->close("a.png");
  m.get("a.png", true);
  m.get("b.png", true);
  m.get("c.png", true);
  gate_->waitEntered("a.png");
  // b and c are decoded by the second thread while a is held.
  ASSERT_TRUE(eventually([&] { return gate_->finished("b.png") == 1 && gate_->finished("c.png") == 1; }));
  EXPECT_TRUE(m.boundMap().empty());
  EXPECT_TRUE(m.isQueued("b.png"));
  EXPECT_TRUE(m.isLoading());
  gate_->open("a.png");
  ASSERT_TRUE(eventually([&] { return !m.isLoading(); }));
  EXPECT_EQ(3u, m.boundMap().size());
  for (const char* name : {"a.png", "b.png", "c.png"}) EXPECT_EQ(1, gate_->decodes(name)) << name;

  // Cancelling the held name in front releases the finished one behind it.
  gate_->close("d.png");
  m.get("d.png", true);
  m.get("e.png", true);
  gate_->waitEntered("d.png");
  ASSERT_TRUE(eventually([&] { return gate_->finished("e.png") == 1; }));
  EXPECT_EQ(0u, m.boundMap().count("e.png"));
  m.release("d.png");
  ASSERT_TRUE(eventually([&] { return m.boundMap().count("e.png") == 1; }));
  EXPECT_FALSE(m.isLoading());
  gate_->open("d.png");
  ASSERT_TRUE(eventually([&] { return gate_->finished("d.png") == 1; }));
  // The cancelled result is dropped, never bound.
  EXPECT_EQ(0u, m.boundMap().count("d.png"));
}

TEST_F(SurfaceManagerTest, DestructionWaitsForTheCurrentDecode) {
  CSurfaceManager& m = make(1 << 20);
  gate_->close("a.png");
  m.get("a.png", true);
  m.get("b.png", true);
  gate_->waitEntered("a.png");
  std::thread destroyer([&] { manager_.reset(); });
  gate_->open("a.png");
  destroyer.join();
  // The thread was joined, so the decode it was running has ended. (Whether
  // it took b before seeing the quit flag depends on who came first.)
  EXPECT_EQ(1, gate_->finished("a.png"));
}

// Engine-thread and second-thread gets, synchronous and asynchronous, of
// overlapping names, with releases. Run under ThreadSanitizer too.
TEST_F(SurfaceManagerTest, ConcurrentSynchronousAndAsynchronousGets) {
  CSurfaceManager& m = make(kImageBytes * 3);
  const std::vector<std::string> names = {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"};
  std::atomic<int> failures{0};
  auto worker = [&](int seed) {
    uint32_t state = static_cast<uint32_t>(seed);
    std::vector<std::shared_ptr<ISurface>> held;
    for (int i = 0; i < 2000; ++i) {
      state = state * 1664525u + 1013904223u;
      const std::string& name = names[(state >> 16) % names.size()];
      switch ((state >> 8) % 4) {
        case 0:
        case 1: {
          auto surface = m.get(name);
          if (!surface) ++failures;
          else held.push_back(surface);
          break;
        }
        case 2:
          m.get(name, true);
          break;
        case 3:
          if (!held.empty()) {
            m.release(held.back());
            held.pop_back();
          }
          break;
      }
    }
    for (auto& surface : held) m.release(surface);
  };
  std::thread other(worker, 7);
  worker(11);
  other.join();
  ASSERT_TRUE(eventually([&] { return !m.isLoading(); }));
  EXPECT_EQ(0, failures.load());
  // What asynchronous requests bound is still bound; drop those bindings
  // and everything must balance.
  for (const auto& [name, surface] : m.boundMap()) {
    while (m.referenceCount(surface) > 0) m.release(surface);
  }
  EXPECT_TRUE(m.boundMap().empty());
  int64_t cached = 0;
  for (const auto& [name, surface] : m.cacheMap()) cached += static_cast<int64_t>(surface->sizeInBytes());
  EXPECT_EQ(cached, m.totalBytes());
  EXPECT_LE(m.totalBytes(), kImageBytes * 3);
}

TEST(SurfaceMessagesTest, MessagesAreTheScriptTexts) {
  EXPECT_STREQ("bindSurfaceの引数が不正です", kBindSurfaceBadArgument);
  EXPECT_STREQ("bindSurfaceAsyncの引数が不正です", kBindSurfaceAsyncBadArgument);
  EXPECT_STREQ("unbindSurfaceの引数が不正です", kUnbindSurfaceBadArgument);
}

}  // namespace
}  // namespace velkora

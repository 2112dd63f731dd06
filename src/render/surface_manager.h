// CSurfaceManager: image files as shared surfaces, a byte-bounded cache of
// released ones, and a loader thread for loading ahead of use.
//
// get(name) returns the one surface of that file name (exact bytes,
// case-sensitive) and raises its reference count; every get is paired with
// one release (by name or by surface). At count zero the surface moves to
// the cache, unless the bytes held (bound + cached) exceed the limit, in
// which case it is let go. The cache keeps released surfaces oldest first
// and drops the oldest while the total exceeds the limit; surfaces in use
// are never dropped, so the limit can be exceeded by what is bound. Sizes
// are bytes of pixel data (width x height x bytes per pixel).
//
// get(name, true) queues the name for the loader threads and returns null
// at once (or the surface, when it is already bound or cached); the loaded
// surface is then bound with count 1 on behalf of that request. Releasing a
// queued name cancels its load. A synchronous get of a name a thread is
// decoding waits for that thread and returns its surface; of a name no
// thread has started, it loads the file itself.
//
// With more than one loader thread, queued names are decoded side by side
// (on two cores a scene's many images load nearly twice as fast), but their
// results are still bound strictly in queue order: a name decoded early
// waits for the names queued before it, so what scripts observe is the
// same as with one thread.
//
// Surfaces are shared objects: a holder keeps a surface alive after the
// manager has let it go.
//
// Threading: the engine thread and the loader threads use the manager.
// Every operation takes the manager's lock; the loader threads decode
// without it. A synchronous load decodes while holding the lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "render/surface.h"

namespace velkora {

class CImageLoaders;
class IGraphicsRenderer;

class CSurfaceManager {
 public:
  using SurfaceMap = std::unordered_map<std::string, std::shared_ptr<ISurface>>;

  // Starts the loader threads: loaderThreads of them, or with 0 one per
  // processor core up to kMaxLoaderThreads. limitBytes is
  // ini.SurfaceCacheSize (0 keeps nothing cached; negative counts as 0).
  CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders,
                  int64_t limitBytes, int loaderThreads = 0);
  // Stops and joins the loader threads (after their current files), then
  // lets every surface go.
  ~CSurfaceManager();
  CSurfaceManager(const CSurfaceManager&) = delete;
  CSurfaceManager& operator=(const CSurfaceManager&) = delete;

  // The surface of name, loaded now if needed; null when no loader accepts
  // the file (callers report "指定されたファイルは見つからないか、非対応形式です。").
  std::shared_ptr<ISurface> get(const std::string& name) { return get(name, false); }
  // With asynchronous, a name that is neither bound nor cached is queued
  // for the loader thread and null is returned.
  std::shared_ptr<ISurface> get(const std::string& name, bool asynchronous);
  // Cancels a queued load of name, or else releases its bound surface once.
  void release(const std::string& name);
  // Lowers the surface's count; at zero it goes to the cache or is let go.
  // A surface the manager does not hold is ignored.
  void release(const std::shared_ptr<ISurface>& surface);
  // Forgets the cached surface of name (a bound one stays), so that the
  // next get reads the file again.
  void dropCache(const std::string& name);
  // Forgets a cached surface (one whose pixels were changed in place).
  void dropCache(const std::shared_ptr<ISurface>& surface);
  void dropAllCache();
  // Cancels every queued load; the file being decoded is dropped when done.
  void clearLoadQueue();
  bool isQueued(const std::string& name) const;
  // True from an asynchronous get until the last queued name has been
  // loaded (and bound) or cancelled.
  bool isLoading() const;
  // Bindings of the surface; 0 when it is not bound.
  int referenceCount(const std::shared_ptr<ISurface>& surface) const;
  // Copies of the bound and cached maps (name -> surface).
  SurfaceMap boundMap() const;
  SurfaceMap cacheMap() const;
  // Drops the oldest cached surfaces while the total exceeds the limit.
  void trimCache();

  // Bytes of every surface held, bound or cached.
  int64_t totalBytes() const;
  int64_t limitBytes() const { return limit_; }
  // Callers now blocked in a synchronous get waiting for a loader thread
  // (diagnostics and tests).
  int waitingCallers() const;
  int loaderThreads() const { return static_cast<int>(threads_.size()); }

  static constexpr int kMaxLoaderThreads = 2;

 private:
  using Lock = std::unique_lock<std::recursive_mutex>;

  struct Binding {
    std::string name;
    int count = 0;
    int64_t bytes = 0;  // counted into total_ when bound
  };
  struct CacheEntry {
    std::shared_ptr<ISurface> surface;
    int64_t bytes = 0;
  };
  using CacheMap = std::unordered_map<std::string, CacheEntry>;
  // One queued name. A loader thread takes the first waiting job; results
  // are bound from the front of the queue only, so in queue order.
  enum class JobState { Waiting, Decoding, Done };
  struct Job {
    std::string name;
    uint64_t id = 0;
    JobState state = JobState::Waiting;
    std::shared_ptr<ISurface> surface;  // when Done; null for a failed load
  };
  using JobQueue = std::deque<Job>;

  // Every *Locked helper expects the caller to hold mutex_ exactly once.
  // Binds a surface not held yet with count 1 and adds its bytes.
  void bindNewLocked(const std::string& name, const std::shared_ptr<ISurface>& surface);
  void releaseLocked(const std::shared_ptr<ISurface>& surface);
  void trimCacheLocked();
  // Removes a cache entry with its release-queue name and its bytes.
  void removeCachedLocked(CacheMap::iterator entry);
  // Creates a surface through the renderer and fills it from the file.
  // Null on failure. Runs with or without the lock.
  std::shared_ptr<ISurface> loadSurface(const std::string& name);
  // Releases lock, sleeps until notifyAll() (or spuriously), takes it again.
  void waitLocked(Lock& lock);
  void notifyAll();
  void threadMain();
  JobQueue::iterator findJobLocked(const std::string& name);
  // Binds the finished jobs at the front of the queue and takes them off.
  void publishLocked();

  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CImageLoaders> loaders_;
  const int64_t limit_;

  mutable std::recursive_mutex mutex_;
  // The condition variable has its own plain mutex. Lock order: mutex_
  // before wakeMutex_; nobody takes mutex_ while holding wakeMutex_.
  std::mutex wakeMutex_;
  std::condition_variable wake_;

  int64_t total_ = 0;
  SurfaceMap bound_;
  std::unordered_map<const ISurface*, Binding> reverse_;  // bound surface -> its name and count
  CacheMap cache_;
  std::deque<std::string> releaseQueue_;  // cached names, oldest first
  JobQueue loadQueue_;
  uint64_t nextJob_ = 1;
  int waiting_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

// The script functions served by the manager. Each takes the file name
// given by the script.
//   bindSurface: synchronous get; the binding stays. Returns true on failure
//                (no surface).
//   bindSurfaceAsync: asynchronous get; returns at once.
//   unbindSurface: release by name (cancels a queued load).
//   isLoadingSurface: whether the load queue is not empty.
//   clearSurfaceLoadQueue: cancels every queued load.
bool bindSurface(CSurfaceManager& manager, const std::string& name);
void bindSurfaceAsync(CSurfaceManager& manager, const std::string& name);
void unbindSurface(CSurfaceManager& manager, const std::string& name);
bool isLoadingSurface(const CSurfaceManager& manager);
void clearSurfaceLoadQueue(CSurfaceManager& manager);

// Messages for a wrong argument (UTF-8).
extern const char* const kBindSurfaceBadArgument;
extern const char* const kBindSurfaceAsyncBadArgument;
extern const char* const kUnbindSurfaceBadArgument;
// Reported by callers when get gives no surface.
extern const char* const kSurfaceFileNotFound;

}  // namespace velkora

/*
 * Shares one surface per file name among callers, counting bindings per surface, keeping released
 * surfaces in a byte-bounded cache and decoding queued names on background threads. get looks in
 * bound_, then cache_, then the load queue, and only then loads the file; release undoes one
 * binding and at zero moves the surface to cache_ or lets it go. Loader threads take Waiting jobs,
 * decode without the lock and mark them Done, and publishLocked binds Done jobs from the queue's
 * front only. All state is guarded by the recursive mutex_, and wake_ with its own wakeMutex_
 * wakes sleepers after each change.
 */
#include "render/surface_manager.h"

#include <algorithm>

#include "image/image_loaders.h"
#include "render/graphics_renderer.h"

namespace velkora {

const char* const kBindSurfaceBadArgument = "bindSurfaceの引数が不正です";
const char* const kBindSurfaceAsyncBadArgument = "bindSurfaceAsyncの引数が不正です";
const char* const kUnbindSurfaceBadArgument = "unbindSurfaceの引数が不正です";
const char* const kSurfaceFileNotFound = "指定されたファイルは見つからないか、非対応形式です。";

namespace {

// Pixel bytes as int64_t, so they add to total_ and compare with limit_ without mixing signedness.
int64_t bytesOf(const ISurface& surface) { return static_cast<int64_t>(surface.sizeInBytes()); }

// Removes only the first occurrence; each cached name is expected in releaseQueue_ once.
void eraseName(std::deque<std::string>& queue, const std::string& name) {
  auto it = std::find(queue.begin(), queue.end(), name);
  if (it != queue.end()) queue.erase(it);
}

}  // namespace

// A negative limitBytes becomes 0. With a limit of 0, a released surface with pixels is never
// cached, because its own bytes are still in total_ when releaseLocked compares.
CSurfaceManager::CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders,
                                 int64_t limitBytes, int loaderThreads)
    : renderer_(std::move(renderer)), loaders_(std::move(loaders)), limit_(limitBytes < 0 ? 0 : limitBytes) {
  if (loaderThreads <= 0) {
    // hardware_concurrency may report 0 when unknown; the clamp then still gives one thread, and
    // with 8 cores it gives kMaxLoaderThreads (2).
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    loaderThreads = std::clamp(cores, 1, kMaxLoaderThreads);
  }
  // threads_ is the last member, so every field threadMain touches is constructed before the
  // threads start.
  for (int i = 0; i < loaderThreads; ++i) threads_.emplace_back(&CSurfaceManager::threadMain, this);
}

CSurfaceManager::~CSurfaceManager() {
  {
    Lock lock(mutex_);
    // quit_ is set under mutex_ and notified afterwards, so a sleeping thread wakes, sees it and
    // leaves; a decoding thread finishes its file first.
    quit_ = true;
  }
  notifyAll();
  for (std::thread& thread : threads_) thread.join();
  // After the joins no thread remains, so the maps can be emptied; surfaces held elsewhere stay
  // alive through their shared pointers.
  Lock lock(mutex_);
  loadQueue_.clear();
  releaseQueue_.clear();
  cache_.clear();
  reverse_.clear();
  bound_.clear();
  total_ = 0;
}

std::shared_ptr<ISurface> CSurfaceManager::get(const std::string& name, bool asynchronous) {
  Lock lock(mutex_);
  // The loop repeats only after waiting for a loader thread; every other path returns or breaks to
  // the synchronous load.
  for (;;) {
    auto bound = bound_.find(name);
    if (bound != bound_.end()) {
      // Already bound: one more binding on the same surface, whose bytes are already in total_.
      ++reverse_[bound->second.get()].count;
      return bound->second;
    }
    auto cached = cache_.find(name);
    // A cached surface comes back bound with count 1. Its bytes stayed in total_ while cached, so
    // total_ is unchanged; only its release-queue name is removed.
    if (cached != cache_.end()) {
      std::shared_ptr<ISurface> surface = cached->second.surface;
      const int64_t bytes = cached->second.bytes;
      eraseName(releaseQueue_, name);
      cache_.erase(cached);
      bound_[name] = surface;
      reverse_[surface.get()] = Binding{name, 1, bytes};
      return surface;
    }
    // Trimming before a load makes room among cached surfaces before the new surface's bytes are
    // added.
    trimCacheLocked();
    auto queued = findJobLocked(name);
    if (queued != loadQueue_.end()) {
      // A second asynchronous request for a queued name adds no job, so the load yields a single
      // binding.
      if (asynchronous) return nullptr;
      if (queued->state == JobState::Waiting) {
        // Not started yet: load it here instead.
        loadQueue_.erase(queued);
        break;
      }
      // A thread is decoding it (or has, and it waits for the names before
      // it): wait for its result, then look again.
      ++waiting_;
      // After waking, the loop looks again. Once the job is published, the name is bound and this
      // caller takes a second binding. If the load failed, the job is gone and the name unbound,
      // so the caller falls through to loading the file itself.
      waitLocked(lock);
      --waiting_;
      continue;
    }
    if (asynchronous) {
      Job job;
      job.name = name;
      // Each job gets a fresh id, so a result decoded for a cancelled job is never attached to a
      // later job of the same name.
      job.id = nextJob_++;
      loadQueue_.push_back(std::move(job));
      notifyAll();
      return nullptr;
    }
    break;
  }
  // Runs with mutex_ held, so other callers and the publishing of loader results wait for this
  // decode.
  std::shared_ptr<ISurface> surface = loadSurface(name);
  if (!surface) return nullptr;
  bindNewLocked(name, surface);
  return surface;
}

void CSurfaceManager::release(const std::string& name) {
  Lock lock(mutex_);
  auto queued = findJobLocked(name);
  // A queued load is only cancelled; a bound surface of the same name is then not released.
  if (queued != loadQueue_.end()) {
    loadQueue_.erase(queued);
    // Waiters on this name must look again, and finished names behind it
    // may now be at the front.
    publishLocked();
    notifyAll();
    return;
  }
  auto bound = bound_.find(name);
  if (bound != bound_.end()) {
    std::shared_ptr<ISurface> surface = bound->second;
    releaseLocked(surface);
  }
}

void CSurfaceManager::release(const std::shared_ptr<ISurface>& surface) {
  if (!surface) return;
  Lock lock(mutex_);
  releaseLocked(surface);
}

// Drops one binding; at zero the surface leaves bound_ and reverse_. The test uses total_ with
// this surface's bytes still counted. With a limit of 100, total_ 120 and a 30-byte surface, 120 >
// 100, so it is let go and total_ becomes 90. Had total_ been 90, it would be cached and total_
// would stay 90.
void CSurfaceManager::releaseLocked(const std::shared_ptr<ISurface>& surface) {
  auto binding = reverse_.find(surface.get());
  if (binding == reverse_.end()) return;
  if (--binding->second.count > 0) return;
  const std::string name = binding->second.name;
  const int64_t bytes = binding->second.bytes;
  reverse_.erase(binding);
  bound_.erase(name);
  if (total_ > limit_) {
    total_ -= bytes;
    return;
  }
  // An older cache entry of the same name is removed with its bytes, so the name keeps one entry
  // and one release-queue place.
  auto stale = cache_.find(name);
  if (stale != cache_.end()) removeCachedLocked(stale);
  cache_[name] = CacheEntry{surface, bytes};
  // Appended at the back as the newest, so it is the last to be trimmed.
  releaseQueue_.push_back(name);
}

void CSurfaceManager::removeCachedLocked(CacheMap::iterator entry) {
  total_ -= entry->second.bytes;
  eraseName(releaseQueue_, entry->first);
  cache_.erase(entry);
}

void CSurfaceManager::dropCache(const std::string& name) {
  Lock lock(mutex_);
  auto entry = cache_.find(name);
  if (entry != cache_.end()) removeCachedLocked(entry);
}

void CSurfaceManager::dropCache(const std::shared_ptr<ISurface>& surface) {
  if (!surface) return;
  Lock lock(mutex_);
  // Linear search, since cache_ is keyed by name.
  auto entry = std::find_if(cache_.begin(), cache_.end(),
                            [&](const CacheMap::value_type& item) { return item.second.surface == surface; });
  if (entry != cache_.end()) removeCachedLocked(entry);
}

void CSurfaceManager::dropAllCache() {
  Lock lock(mutex_);
  // Subtracts only cached bytes; bound surfaces stay counted in total_.
  for (const auto& item : cache_) total_ -= item.second.bytes;
  cache_.clear();
  releaseQueue_.clear();
}

void CSurfaceManager::clearLoadQueue() {
  Lock lock(mutex_);
  // A job being decoded is removed too, and its thread then finds no job with its id and drops the
  // result. Woken waiters find the name neither queued nor bound and load it themselves.
  loadQueue_.clear();
  notifyAll();
}

bool CSurfaceManager::isQueued(const std::string& name) const {
  Lock lock(mutex_);
  return std::any_of(loadQueue_.begin(), loadQueue_.end(), [&](const Job& job) { return job.name == name; });
}

bool CSurfaceManager::isLoading() const {
  Lock lock(mutex_);
  // Done jobs waiting behind an earlier job still count, so this stays true until publishLocked
  // has bound them.
  return !loadQueue_.empty();
}

int CSurfaceManager::referenceCount(const std::shared_ptr<ISurface>& surface) const {
  Lock lock(mutex_);
  auto binding = reverse_.find(surface.get());
  return binding == reverse_.end() ? 0 : binding->second.count;
}

CSurfaceManager::SurfaceMap CSurfaceManager::boundMap() const {
  Lock lock(mutex_);
  return bound_;
}

CSurfaceManager::SurfaceMap CSurfaceManager::cacheMap() const {
  Lock lock(mutex_);
  SurfaceMap copy;
  for (const auto& item : cache_) copy.emplace(item.first, item.second.surface);
  return copy;
}

void CSurfaceManager::trimCache() {
  Lock lock(mutex_);
  trimCacheLocked();
}

void CSurfaceManager::trimCacheLocked() {
  // Stops when the release queue runs out even if total_ still exceeds limit_, since bound bytes
  // cannot be dropped; a queued name without a cache entry is skipped.
  while (total_ > limit_ && !cache_.empty() && !releaseQueue_.empty()) {
    const std::string oldest = releaseQueue_.front();
    releaseQueue_.pop_front();
    auto entry = cache_.find(oldest);
    if (entry == cache_.end()) continue;
    total_ -= entry->second.bytes;
    cache_.erase(entry);
  }
}

int64_t CSurfaceManager::totalBytes() const {
  Lock lock(mutex_);
  return total_;
}

int CSurfaceManager::waitingCallers() const {
  Lock lock(mutex_);
  return waiting_;
}

// Only for surfaces not yet in reverse_; a second call for the same surface would count its bytes
// twice.
void CSurfaceManager::bindNewLocked(const std::string& name, const std::shared_ptr<ISurface>& surface) {
  const int64_t bytes = bytesOf(*surface);
  bound_[name] = surface;
  reverse_[surface.get()] = Binding{name, 1, bytes};
  total_ += bytes;
}

std::shared_ptr<ISurface> CSurfaceManager::loadSurface(const std::string& name) {
  if (!renderer_ || !loaders_) return nullptr;
  std::shared_ptr<ISurface> surface = renderer_->createSurface();
  // A true result from load is treated as failure, so the filled surface is returned only when
  // load gives false.
  if (!surface || loaders_->load(*surface, name)) return nullptr;
  return surface;
}

// lock.unlock() drops one level of the recursive mutex, so a caller holding mutex_ twice would
// sleep with it still held and block every notifier; hence the exactly-once rule of the *Locked
// helpers.
void CSurfaceManager::waitLocked(Lock& lock) {
  // wakeMutex_ is taken before mutex_ is let go, and notifiers take it after
  // changing state under mutex_, so no notification falls between our last
  // look at the state and the wait.
  std::unique_lock<std::mutex> wakeLock(wakeMutex_);
  lock.unlock();
  wake_.wait(wakeLock);
  wakeLock.unlock();
  lock.lock();
}

void CSurfaceManager::notifyAll() {
  std::lock_guard<std::mutex> wakeLock(wakeMutex_);
  wake_.notify_all();
}

CSurfaceManager::JobQueue::iterator CSurfaceManager::findJobLocked(const std::string& name) {
  return std::find_if(loadQueue_.begin(), loadQueue_.end(), [&](const Job& job) { return job.name == name; });
}

// Example: with the queue [a Decoding, b Done], b stays until a is Done; then both are bound, a
// first. A Done job with a null surface is simply removed, leaving the name neither bound nor
// queued.
void CSurfaceManager::publishLocked() {
  while (!loadQueue_.empty() && loadQueue_.front().state == JobState::Done) {
    Job job = std::move(loadQueue_.front());
    loadQueue_.pop_front();
    if (!job.surface) continue;
    auto bound = bound_.find(job.name);
    if (bound != bound_.end()) {
      // Cannot happen while every path keeps a queued name unbound; if it
      // did, the request still gets its binding, on the surface in use.
      ++reverse_[bound->second.get()].count;
    } else {
      bindNewLocked(job.name, job.surface);
    }
  }
}

// Holds mutex_ except while decoding; when no job is Waiting it sleeps until the queue changes or
// quit_ is set.
void CSurfaceManager::threadMain() {
  Lock lock(mutex_);
  while (!quit_) {
    auto next = std::find_if(loadQueue_.begin(), loadQueue_.end(),
                             [](const Job& job) { return job.state == JobState::Waiting; });
    if (next == loadQueue_.end()) {
      waitLocked(lock);
      continue;
    }
    // Marked Decoding so no other thread takes it and a synchronous get waits for it instead of
    // loading again.
    next->state = JobState::Decoding;
    const std::string name = next->name;
    const uint64_t id = next->id;
    lock.unlock();
    // Decoded without the lock; the deque may change meanwhile, so next is not used again and the
    // job is found by id.
    std::shared_ptr<ISurface> surface = loadSurface(name);
    lock.lock();
    // A job that is gone was cancelled (or the queue cleared) meanwhile: the
    // result is dropped.
    auto job = std::find_if(loadQueue_.begin(), loadQueue_.end(), [&](const Job& j) { return j.id == id; });
    if (job != loadQueue_.end()) {
      job->state = JobState::Done;
      job->surface = std::move(surface);
      publishLocked();
    }
    // Wakes synchronous waiters to look again, and other threads in case jobs remain.
    notifyAll();
  }
}

// True on failure, when get gives no surface; the binding taken on success stays until
// unbindSurface.
bool bindSurface(CSurfaceManager& manager, const std::string& name) { return manager.get(name) == nullptr; }

// The immediate result is ignored; a loaded surface is bound later on behalf of this call.
void bindSurfaceAsync(CSurfaceManager& manager, const std::string& name) { manager.get(name, true); }

void unbindSurface(CSurfaceManager& manager, const std::string& name) { manager.release(name); }

bool isLoadingSurface(const CSurfaceManager& manager) { return manager.isLoading(); }

void clearSurfaceLoadQueue(CSurfaceManager& manager) { manager.clearLoadQueue(); }

}  // namespace velkora

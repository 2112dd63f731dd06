#include "display/tween_registry.h"

#include <climits>
#include <utility>

namespace velkora {
namespace {
std::unique_ptr<CTweenRegistry> g_instance;
}  // namespace

CTweenRegistry& CTweenRegistry::instance() {
  if (!g_instance) g_instance = std::make_unique<CTweenRegistry>();
  return *g_instance;
}

void CTweenRegistry::destroy() {
  // Taken out of g_instance first: tweens' destructors may reach for the
  // registry (a released layer stops its bound tweens) and must find an
  // empty one, not one half destroyed.
  std::unique_ptr<CTweenRegistry> registry = std::move(g_instance);
  if (registry) registry->deleteAll();
  registry.reset();
  // Whatever those destructors registered meanwhile goes too.
  if (g_instance) g_instance->deleteAll();
  g_instance.reset();
}

CTweenRegistry::~CTweenRegistry() { deleteAll(); }

int CTweenRegistry::allocateId() {
  for (;;) {
    const int id = nextId_;
    nextId_ = nextId_ == INT_MAX ? 0 : nextId_ + 1;
    if (!contains(id)) return id;
  }
}

int CTweenRegistry::add(std::unique_ptr<ITween> tween) {
  if (!tween) return -1;
  const int id = allocateId();
  (updating_ ? side_ : main_).emplace(id, std::move(tween));
  return id;
}

void CTweenRegistry::update(unsigned int now) {
  if (updating_) return;
  updating_ = true;
  for (Map::iterator it = main_.begin(); it != main_.end();) {
    if (!it->second->update(now)) {
      ++it;
      continue;
    }
    // Unlinked before it is destroyed: its destructor may call back in.
    std::unique_ptr<ITween> done = std::move(it->second);
    it = main_.erase(it);
    done.reset();
  }
  updating_ = false;
  if (clearRequested_) {
    clearRequested_ = false;
    deleteAll();
    return;
  }
  for (Map::value_type& entry : side_) main_.emplace(entry.first, std::move(entry.second));
  side_.clear();
}

ITween* CTweenRegistry::find(int id) const {
  Map::const_iterator it = main_.find(id);
  if (it != main_.end()) return it->second.get();
  it = side_.find(id);
  return it != side_.end() ? it->second.get() : nullptr;
}

void CTweenRegistry::stop(int id) {
  if (ITween* tween = find(id)) tween->stop();
}

void CTweenRegistry::finish(int id) {
  if (ITween* tween = find(id)) tween->finish();
}

void CTweenRegistry::clear() {
  if (updating_) {
    clearRequested_ = true;
    return;
  }
  deleteAll();
}

void CTweenRegistry::deleteAll() {
  // Destructors that call back in (stop, find, add) see valid maps; repeat
  // until nothing they added is left.
  while (!main_.empty() || !side_.empty()) {
    Map doomedMain;
    Map doomedSide;
    doomedMain.swap(main_);
    doomedSide.swap(side_);
  }
}

}  // namespace velkora

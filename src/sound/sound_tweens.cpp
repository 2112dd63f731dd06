/*
 * Runs the sound fades in a process-wide registry of integer tweens keyed by increasing ids. A
 * tween's clock starts at the first advanceSoundTweens() after registration, not at
 * startSoundTween(); stopping only marks a tween, and the next advance erases it.
 */
#include "sound/sound_tweens.h"

#include <map>
#include <memory>

namespace velkora {

namespace {

struct IntTween {
  int from;
  int to;
  uint32_t duration;
  std::function<void(int)> setter;
  std::function<void()> done;
  bool started = false;
  bool finished = false;
  uint32_t start = 0;
};

struct Registry {
  std::map<int, std::shared_ptr<IntTween>> tweens;
  int nextId = 0;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

int startSoundTween(int from, int to, uint32_t ms, std::function<void(int)> setter, std::function<void()> done) {
  Registry& r = registry();
  const int id = r.nextId++;
  r.tweens[id] = std::make_shared<IntTween>(IntTween{from, to, ms, std::move(setter), std::move(done)});
  return id;
}

void stopSoundTween(int id) {
  auto it = registry().tweens.find(id);
  if (it != registry().tweens.end()) it->second->finished = true;
}

void advanceSoundTweens(uint32_t now) {
  Registry& r = registry();
  // Iterates a copy, so setters and done handlers may start or stop tweens; tweens they start wait
  // for the next advance.
  std::map<int, std::shared_ptr<IntTween>> pass = r.tweens;
  for (auto& entry : pass) {
    IntTween& t = *entry.second;
    if (!t.finished) {
      if (!t.started) {
        t.started = true;
        t.start = now;
      }
      // A zero-length tween sets from on its first advance and to on the next later one.
      if (now <= t.start) {
        if (t.setter) t.setter(t.from);
      } else if (now - t.start >= t.duration) {
        if (t.setter) t.setter(t.to);
        t.finished = true;
        if (t.done) t.done();
      } else {
        // Example: 0 to 1000 over 500 ms, 125 ms in, sets 250; 0 to 10 over 3 ms, 1 ms in, sets 3.
        const double value = t.from + (static_cast<double>(t.to) - t.from) * (now - t.start) / t.duration;
        if (t.setter) t.setter(static_cast<int>(value));
      }
    }
    if (t.finished) r.tweens.erase(entry.first);
  }
}

}  // namespace velkora

// CTweenRegistry: every running tween of the engine, keyed by an integer id,
// advanced once per frame.
//
// Usage:
//   CTweenRegistry& tweens = CTweenRegistry::instance();
//   int id = tweens.add(std::move(tween));  // owned from now on
//   tweens.update(frameTime);               // once per frame (engine step 2)
//   tweens.stop(id);                        // cancel: no end value, no completion
//   tweens.finish(id);                      // jump to the end, run the completion
//   CTweenRegistry::destroy();              // at exit: deletes every tween
//
// One registry holds the tweens of every value type (float and int tweens,
// queues), so an id names one tween whatever its type. Ids come from one
// counter that starts at 0 and counts up with every add(); after INT_MAX it
// wraps to 0 and skips ids still in use. 0 is a valid id.
//
// A tween added while update() is running (by a setter or a completion) goes
// to a side map: it is not advanced in that pass and joins the main map when
// the pass ends; find(), stop() and finish() see it at once.
//
// A tween that finishes, or was stopped or finished by id, is deleted by the
// next update(); until then contains() still finds it. Nothing is deleted
// while an update is running except by update() itself, so setters,
// completions and the destructors of what they capture may call any member.
//
// Single-threaded: the engine's frame thread only.
#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include "display/tween.h"

namespace velkora {

class CTweenRegistry {
 public:
  CTweenRegistry() = default;
  ~CTweenRegistry();
  CTweenRegistry(const CTweenRegistry&) = delete;
  CTweenRegistry& operator=(const CTweenRegistry&) = delete;

  // The engine's registry, created on first use.
  static CTweenRegistry& instance();
  // Deletes the engine's registry and every tween in it, without running
  // any completion (at exit). A later instance() makes a fresh one.
  static void destroy();

  // Takes ownership and returns the tween's id; -1 (and nothing registered)
  // for a null tween.
  int add(std::unique_ptr<ITween> tween);

  // Advances every tween of the main map to `now` (ms) in ascending id order
  // and deletes those that finish; then moves the side map's tweens in. A
  // call from inside a running update is ignored.
  void update(unsigned int now);

  // The tween with this id (main or side map), or null. Valid until the
  // next update() or clear().
  ITween* find(int id) const;
  bool contains(int id) const { return find(id) != nullptr; }
  // ITween::stop / ITween::finish of the tween with this id; unknown ids do
  // nothing.
  void stop(int id);
  void finish(int id);

  // Deletes every tween without completions. From inside update() the
  // deletion happens when the running pass ends.
  void clear();

  // Tweens held (main and side map, finished ones not yet deleted included).
  size_t size() const { return main_.size() + side_.size(); }
  bool updating() const { return updating_; }

  // The id the next add() returns (when free). setNextId is for tests and
  // tools that need to place the counter, e.g. at its wrap-around point.
  int nextId() const { return nextId_; }
  void setNextId(int id) { nextId_ = id < 0 ? 0 : id; }

 private:
  using Map = std::map<int, std::unique_ptr<ITween>>;

  int allocateId();
  void deleteAll();

  Map main_;
  Map side_;
  int nextId_ = 0;
  bool updating_ = false;
  bool clearRequested_ = false;
};

}  // namespace velkora

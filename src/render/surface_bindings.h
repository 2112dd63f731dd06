// CSurfaceBindings: bindings taken from a surface manager, given back when
// their holder goes.
//
// Every CSurfaceManager::get() must be paired with one release(). An object
// that keeps surfaces for a while and may be shared (the frames of an
// animation, which both pages of a layer can hold) keeps its bindings in one
// of these behind a shared pointer: the last holder to go releases each
// binding once.
//
//   auto bindings = std::make_shared<CSurfaceBindings>(manager);
//   std::shared_ptr<ISurface> image = manager->get("frame1");
//   if (image) bindings->hold(image);
//   ...
//   bindings.reset();   // last holder: releases "frame1" once
//
// The manager is watched, not owned: bindings that outlive it are dropped.
#pragma once

#include <memory>
#include <vector>

#include "render/surface.h"

namespace velkora {

class CSurfaceManager;

class CSurfaceBindings {
 public:
  explicit CSurfaceBindings(std::weak_ptr<CSurfaceManager> manager) : manager_(std::move(manager)) {}
  // Releases every binding held.
  ~CSurfaceBindings();
  CSurfaceBindings(const CSurfaceBindings&) = delete;
  CSurfaceBindings& operator=(const CSurfaceBindings&) = delete;

  // Takes over one binding of surface (a null surface is ignored).
  void hold(const std::shared_ptr<ISurface>& surface);
  // Forgets one binding of surface without releasing it, for a binding that
  // someone else gave back (a pixel operation separating the surface from
  // the cache). Returns true when none was held.
  bool forget(const std::shared_ptr<ISurface>& surface);
  // Releases one binding of surface now. Returns true when none was held.
  bool release(const std::shared_ptr<ISurface>& surface);

  const std::vector<std::shared_ptr<ISurface>>& surfaces() const { return held_; }

 private:
  std::weak_ptr<CSurfaceManager> manager_;
  std::vector<std::shared_ptr<ISurface>> held_;
};

}  // namespace velkora

/*
 * Holds the bindings one owner took from a surface manager and gives them back. Each binding is
 * one list entry, so a surface held twice appears twice and is released twice.
 */
#include "render/surface_bindings.h"

#include <algorithm>

#include "render/surface_manager.h"

namespace velkora {

// If the manager is already gone, the held bindings are simply dropped; otherwise each entry is
// released once.
CSurfaceBindings::~CSurfaceBindings() {
  std::shared_ptr<CSurfaceManager> manager = manager_.lock();
  if (!manager) return;
  for (const std::shared_ptr<ISurface>& surface : held_) manager->release(surface);
}

void CSurfaceBindings::hold(const std::shared_ptr<ISurface>& surface) {
  if (surface) held_.push_back(surface);
}

// Removes only the first matching entry, so one call undoes one hold.
bool CSurfaceBindings::forget(const std::shared_ptr<ISurface>& surface) {
  auto it = std::find(held_.begin(), held_.end(), surface);
  if (it == held_.end()) return true;
  held_.erase(it);
  return false;
}

// forget runs first, so the manager is told only when a binding was actually held here.
bool CSurfaceBindings::release(const std::shared_ptr<ISurface>& surface) {
  if (forget(surface)) return true;
  if (std::shared_ptr<CSurfaceManager> manager = manager_.lock()) manager->release(surface);
  return false;
}

}  // namespace velkora

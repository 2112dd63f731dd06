// CVelkoraLayer: the engine's layer - a CLayerSet that knows the tags,
// tweens and players that act on it.
//
// On top of the two pages of CLayerSet it keeps:
//   - a single-page flag (the root and the backlog layer): the property
//     edits of tags go straight to the fore page instead of the back page;
//   - the ids of the tweens bound to it (stopped when the layer goes, so a
//     tween never outlives its target; finished by `lytweendel`);
//   - an attached player (video) advanced once per drawn frame;
//   - per page, whether dragging was suspended.
// When the layer is destroyed it gives the surfaces it took from the
// surface manager back (its image and mask on each page, an animation's
// frame surfaces, a group's intermediate mask), so they return to the cache.
//
//   auto layer = std::make_shared<CVelkoraLayer>(renderer, surfaces, CLayerSet::KIND_IMAGE);
//   layer->setSurface(surfaces->get("bg01"));   // one binding, given back later
//   layer->applyProperties(block);               // lyprop parameters
//   root->setChildAtPath("bg", layer);
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/layer_set.h"
#include "render/pixel_ops.h"
#include "script/script_block.h"

namespace velkora {

class CVelkora;

// A player shown by a layer (video): advanced once per drawn frame.
class IAttachedPlayer {
 public:
  virtual ~IAttachedPlayer() = default;
  virtual void advance() = 0;
  virtual bool isRunning() const = 0;
};

// A content object (an animation) whose images came from the surface
// manager: the layer lists them to give them back when it goes.
class ISurfaceHolder {
 public:
  virtual ~ISurfaceHolder() = default;
  virtual void collectSurfaces(std::vector<std::shared_ptr<ISurface>>& out) const = 0;
};

class CVelkoraLayer : public CLayerSet {
 public:
  // Path -> layer; a listing read from it has no defined order.
  using PathMap = std::unordered_map<std::string, std::shared_ptr<ILayer>>;

  CVelkoraLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces, int kind,
                std::shared_ptr<IDisplayObject> content = nullptr, CVelkora* engine = nullptr);
  // Stops the bound tweens, then releases the layer's surfaces in the
  // surface manager.
  ~CVelkoraLayer() override;

  bool isSinglePage() const { return singlePage_; }
  void setSinglePage(bool single) { singlePage_ = single; }
  CVelkora* engine() const { return engine_; }

  // With an attached player: advances it and raises kDirtyContent first.
  void draw(const CMatrix2D& parent, float parentAlpha) override;
  // On a group: every child of the fore child map and, when it differs,
  // of the back child map - the whole subtree.
  void setHandlerEnabled(int kind, bool enabled) override;

  // With an id: the layer found at id under map[id] and, for a group, its
  // subtree under "id.". Without: every child (back child maps) under
  // prefix + name, recursively.
  void collectPaths(const std::string& id, PathMap& map, const std::string& prefix) const;
  void collectAllPaths(const std::string& id, PathMap& map) const { collectPaths(id, map, ""); }

  const std::shared_ptr<IAttachedPlayer>& attachedPlayer() const { return player_; }
  void setAttachedPlayer(std::shared_ptr<IAttachedPlayer> player) { player_ = std::move(player); }
  bool isPlayerRunning() const { return player_ && player_->isRunning(); }

  // A tag's parameters: the display properties (to the back page, or the
  // fore page of a single-page layer), then clickablethreshold, draggable,
  // dragarea (image layers), intermediate_render (groups) and
  // intermediate_render_mask (a group's intermediate mask, an image layer's
  // own mask), in that order.
  void applyProperties(const CScriptBlock& block);

  // Tweens are registered in the engine's CTweenRegistry.
  void bindTween(int id);
  // Stop / finish every bound tween (finishing applies the end values and
  // runs the completions) and forget them.
  void stopTweens();
  void finishTweens();
  const std::set<int>& boundTweens() const { return tweens_; }

  // Suspending clears the draggable flag of each page's layer and
  // remembers which were set; restoring sets those again. A group passes
  // the call to every child of its back child map.
  void suspendDragging(bool suspend);

  // Replaces the mask (a group's intermediate mask, an image layer's own
  // mask) with one bound in the surface manager, keeping the layer's
  // bindings balanced: a mask no longer shown is released, and so is the
  // new one when it was refused (size) or was already held.
  void replaceMask(const std::shared_ptr<ISurface>& mask);

  // A pixel operation (`lyedit`) on the layer's surfaces: the fore page's
  // image, or every frame's image, in time order, when the fore page is an
  // animation. Each surface is separated from the surface cache first (a
  // surface other layers also show is replaced by a private copy, which
  // drops the mask as setting a surface does). Returns the message to
  // report, empty on success; surfaces handled before a failure stay
  // changed.
  std::string runPixelOperation(const SPixelOperation& op);

 protected:
  std::shared_ptr<CLayerSet> createEmpty(int kind, std::shared_ptr<IDisplayObject> content) const override;

 private:
  // The distinct masks the layer shows now.
  std::vector<std::shared_ptr<ISurface>> heldMasks() const;
  void releaseSurfaces();

  bool singlePage_ = false;
  CVelkora* engine_;
  std::shared_ptr<IAttachedPlayer> player_;
  std::set<int> tweens_;
  bool dragSuspended_[2] = {false, false};
};

}  // namespace velkora

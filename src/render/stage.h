// CStage: the root of everything the engine shows.
//
// The stage owns the renderer, the image loaders and the surface manager,
// the layer tree (a single-page root group), the named layers that live
// outside the tree (message layers, addressed by scripts as "~name") and
// additional display objects drawn above the tree. The engine owns one
// stage and drives it once per frame:
//   stage.update();   // frame update step 4: the update pass
//   stage.draw();     // after the update, unless the frame is dropped
//
// Named layers: each entry holds a display object, its layered flag (a
// layered one is also a child of the tree under its name and is drawn
// there; one that is not is updated and drawn by the stage itself, above
// the tree) and the ids of the tweens bound to it by name.
//
// The stage draws through the screen matrix (game coordinates to window
// pixels; the identity while no screen fitting is set).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "display/matrix_2d.h"

namespace velkora {

class CImageLoaders;
class CSurfaceManager;
class CVelkora;
class CVelkoraLayer;
class IDisplayObject;
class IGraphicsRenderer;

class CStage {
 public:
  struct CNamedLayer {
    std::shared_ptr<IDisplayObject> object;
    bool layered = false;
    std::set<int> tweens;  // ids in the engine's tween registry
  };
  using NamedLayers = std::map<std::string, CNamedLayer>;

  // renderer is ready to use (init done); loaders read the image files;
  // cacheLimit is the surface cache's byte limit (ini.SurfaceCacheSize).
  // engine (may be null) is handed to the layers.
  CStage(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders, int64_t cacheLimit,
         CVelkora* engine = nullptr);
  // The engine's stage from the settings: a software renderer of ini.Width x
  // ini.Height, the engine's image loaders over the game's files, the cache
  // limit ini.SurfaceCacheSize.
  static std::unique_ptr<CStage> createFromSettings(CVelkora* engine);
  // The tree goes before the surface manager, so layers give their surfaces
  // back to a living manager.
  ~CStage();
  CStage(const CStage&) = delete;
  CStage& operator=(const CStage&) = delete;

  IGraphicsRenderer& renderer() const { return *renderer_; }
  const std::shared_ptr<IGraphicsRenderer>& rendererPtr() const { return renderer_; }
  const std::shared_ptr<CImageLoaders>& imageLoaders() const { return loaders_; }
  CSurfaceManager& surfaces() const { return *surfaces_; }
  const std::shared_ptr<CSurfaceManager>& surfacesPtr() const { return surfaces_; }
  const std::shared_ptr<CVelkoraLayer>& root() const { return root_; }

  // A fresh root layer; named layers and additional objects emptied (their
  // tweens stopped). Engine start and reset.
  void resetLayers();

  // Named layers. setNamedLayer replaces an entry (keeping its tweens).
  CNamedLayer* namedLayer(const std::string& name);
  void setNamedLayer(const std::string& name, std::shared_ptr<IDisplayObject> object, bool layered);
  // Stops the entry's tweens and removes it. Returns true when there was
  // none.
  bool removeNamedLayer(const std::string& name);
  const NamedLayers& namedLayers() const { return named_; }
  // Moves an entry with its object, layered flag and tweens to another
  // name, replacing what that name had (its tweens stopped). Returns true
  // when from has no entry.
  bool renameNamedLayer(const std::string& from, const std::string& to);
  void bindNamedTween(const std::string& name, int id);
  void stopNamedTweens(const std::string& name);
  void finishNamedTweens(const std::string& name);

  // Display objects drawn above the tree, in name order.
  void setAdditionalObject(const std::string& name, std::shared_ptr<IDisplayObject> object);
  void removeAdditionalObject(const std::string& name);
  const std::map<std::string, std::shared_ptr<IDisplayObject>>& additionalObjects() const { return additional_; }

  // The update pass: the root tree, the additional objects, the named
  // layers that are not layered; with the screen matrix and alpha 1.
  void update();
  // One frame: the root, the additional objects and the named layers that
  // are not layered are drawn through the screen matrix, then their handled
  // flags are cleared. Returns true when the renderer skipped the frame.
  bool draw();
  // Makes the root's back page (and its subtree's) the fore page.
  void flip();

  const CMatrix2D& screenMatrix() const { return screen_; }
  void setScreenMatrix(const CMatrix2D& m) { screen_ = m; }

 private:
  std::shared_ptr<CVelkoraLayer> makeRoot();

  CVelkora* engine_;
  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CImageLoaders> loaders_;
  std::shared_ptr<CSurfaceManager> surfaces_;
  std::shared_ptr<CVelkoraLayer> root_;
  NamedLayers named_;
  std::map<std::string, std::shared_ptr<IDisplayObject>> additional_;
  CMatrix2D screen_;
  // The screen is cleared in every one of the first frames.
  int firstFrames_ = 2;
};

}  // namespace velkora

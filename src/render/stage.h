// CStage: the root of everything the engine shows.
//
// The stage owns the renderer, the image loaders and the surface manager,
// the layer tree (a single-page root group), the named layers that live
// outside the tree (message layers, addressed by scripts as "~name"),
// additional display objects drawn above the tree, the whole-screen
// transitions between the root's two pages, the screenshot of `takess` and
// the fitting of the game screen into the window. The engine owns one stage
// and drives it once per frame:
//   stage.update();   // frame update step 4: the update pass
//   stage.draw();     // after the update, unless the frame is dropped
//
// Named layers: each entry holds a display object, its layered flag (a
// layered one is also a child of the tree under its name and is drawn
// there; one that is not is updated and drawn by the stage itself, above
// the tree) and the ids of the tweens bound to it by name.
//
// Screen fitting: the game (stage size, ini.Width x ini.Height) is drawn
// through the screen matrix into the renderer's screen (the window's client
// area), centred at one scale; bars beside it are filled black (tiled with
// ini.SidePicture when it loads), or with ini.SideCut the image fills the
// window and its overflow is cut. The input maps pointer positions back
// through the inverse.
//
// Drawing only what changed: a frame in which nothing can have changed is
// not drawn at all: the screen already holds that picture, and an idle game
// then costs neither rendering nor presenting. Power saving 1
// (ini.PowerSaving) asks only the change test (a dirty flag in the tree,
// the additional objects, the named layers drawn by the stage, the overlay
// or the side bars; a running player; a transition), so what changes
// without a flag (text printed into a message layer, pixels edited in
// place) shows once something is next marked dirty; 2 draws the next frame
// whatever happens and then behaves as 1 (requestRedraw() asks for that,
// for example after a flip). Without power saving (0) every change shows at
// once: a frame is also drawn while any tween runs, after the engine ran a
// tag (engine/tag_counter.h) and after a redraw request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "display/matrix_2d.h"
#include "display/rect.h"
#include "render/blend.h"
#include "render/screen_fitting.h"
#include "render/screenshot.h"

namespace velkora {

class CImageLoaders;
class CStageTransition;
class CSurfaceManager;
class CVelkora;
class CVelkoraLayer;
class IDisplayObject;
class IGraphicsRenderer;
class ILayer;
class IRenderWindow;
class ISurface;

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
  // engine (may be null) is handed to the layers. The stage size is the
  // renderer's screen size until setStageSize().
  CStage(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders, int64_t cacheLimit,
         CVelkora* engine = nullptr);
  // The engine's stage from the settings. The renderer: the GPU renderer
  // when wantsGpuRenderer() says so and it starts (else one line on
  // standard error and in the log says why, and the software renderer
  // draws); it draws into window's client area, or headless (window null or
  // without a native handle) offscreen into ini.Width x ini.Height or the
  // headless window's size. The stage size is ini.Width x
  // ini.Height (the renderer's size where 0); then ini.SideCut, the image
  // loaders over the game's files, the surface cache (ini.SurfaceCacheSize),
  // ini.SidePicture and ini.PowerSaving. The screen is fitted at once.
  static std::unique_ptr<CStage> createFromSettings(CVelkora* engine, IRenderWindow* window = nullptr);
  // Whether the GPU renderer is tried: "--renderer gpu|software" decides;
  // otherwise not headless, neither "fsr" on the command line nor
  // ini.ForceSoftwareRender, and hasGpuDevice(). Decided before the window
  // exists, so a window drawn in software never loads the OpenGL driver.
  static bool wantsGpuRenderer(bool headless);
  // Whether the machine has a device a GPU driver could draw on: a DRM
  // node under devRoot ("dri/renderD*", "dri/card*") or NVIDIA's
  // "nvidia0", and LIBGL_ALWAYS_SOFTWARE not asking for Mesa's CPU
  // rasteriser. Without one, OpenGL could only rasterise on the CPU, which
  // costs a driver load (about 100 MiB and a second of start-up with
  // llvmpipe) to learn what this check knows from the file system.
  static bool hasGpuDevice(const std::string& devRoot);
  // The device folder wantsGpuRenderer() looks in ("/dev"; tests point it
  // at a folder of their own).
  static void setDeviceRootForTest(const std::string& devRoot);
  // The value of "--renderer" ("" when not given).
  static std::string askedRenderer();
  // Whether an OpenGL description (version and GL_RENDERER) names a driver
  // that rasterises on the CPU (Mesa's llvmpipe, softpipe, swrast, ...):
  // the GPU renderer is then used only when asked for by name.
  static bool isSoftwareRasteriser(const std::string& glDescription);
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
  // True when the software renderer draws (the window then keeps the
  // game's size: it cannot scale).
  bool isSoftwareRendered() const { return software_; }
  // The part of the screen the last draw() drew, in screen pixels: all of
  // it, the changed part, or nothing (empty) when the frame was skipped.
  const SBlendRect& lastDrawnArea() const { return lastDrawn_; }

  // A fresh root layer; named layers and additional objects emptied (their
  // tweens stopped); a running transition ends without flipping. Engine
  // start and reset.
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
  // layers that are not layered and the overlay; with the screen matrix and
  // alpha 1.
  // Nothing while a transition runs.
  void update();
  // One frame (see the file comment for power saving): the root (or, while
  // a transition runs, its fore page with the back page over it), the
  // additional objects, the named layers that are not layered and the
  // overlay through the screen matrix, then the side bars. Returns true
  // when nothing was drawn (minimised window, power saving, or the
  // renderer skipped the frame).
  bool draw();
  // The page flip of `flip` and of a transition's end: a running
  // transition ends (its completion runs), the root's back page becomes the
  // fore page, and power saving draws the next frame.
  void flip();

  // ---- screen fitting -------------------------------------------------
  // The game size (the stage size).
  int stageWidth() const { return stageWidth_; }
  int stageHeight() const { return stageHeight_; }
  void setStageSize(int width, int height);
  void setSideCut(bool sideCut) { sideCut_ = sideCut; }
  // The picture tiled over the side bars (null: plain black).
  void setSidePicture(std::shared_ptr<ISurface> picture);
  // Fits the game into the renderer's screen as it is now: the screen
  // matrix, the side bars, the input's scale and offsets.
  void fitScreen();
  // The window's client size changed: the renderer is made again for it
  // (init) and the screen fitted. Returns true on failure.
  bool onWindowResized();
  const CScreenFitting& fitting() const { return fitting_; }
  const CMatrix2D& screenMatrix() const { return screen_; }
  void setScreenMatrix(const CMatrix2D& m) { screen_ = m; }
  // The side-bar layers (null until a fitting shows bars).
  const std::shared_ptr<ILayer>& sideBar(int index) const { return sideBars_[index & 1]; }

  // ---- power saving -----------------------------------------------------
  int powerSaving() const { return powerSaving_; }
  void setPowerSaving(int mode) { powerSaving_ = mode; }
  // The next frame is drawn whatever changed.
  void requestRedraw();
  // Whether anything shown has changed since the last drawn frame.
  bool needsRedraw() const;

  // ---- transitions --------------------------------------------------------
  // Starts a crossfade of `time` ms from the fore page to the back page;
  // at its end the pages flip and onEnd runs.
  void startCrossfade(unsigned int time, std::function<void()> onEnd);
  // Starts a rule transition (see stage_transition.h). Returns the tag's
  // message (UTF-8), empty on success; on failure nothing changes and onEnd
  // never runs.
  std::string startRuleTransition(const std::string& rule, int vague, unsigned int time,
                                  std::function<void()> onEnd);
  // Jumps a running transition to its end (a click): the pages flip.
  void finishTransition();
  bool isTransitionRunning() const;
  // 0 none, 1 crossfade, 2 rule.
  int transitionState() const;
  CStageTransition& transition() { return *transition_; }

  // ---- overlay and screenshot --------------------------------------------
  // One more display object drawn above everything of the game (before the
  // side bars); null for none.
  void setOverlay(std::shared_ptr<IDisplayObject> overlay) { overlay_ = std::move(overlay); }
  CScreenshot& screenshot() { return screenshot_; }
  // takess: the renderer's screen into the screenshot, with the image
  // offsets of the fitting. Returns true on failure.
  bool takeScreenshot();

 private:
  std::shared_ptr<CVelkoraLayer> makeRoot();
  // Side-bar layers for the current fitting (hidden when it shows none).
  void buildSideBars();
  bool windowMinimized() const;

  CVelkora* engine_;
  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CImageLoaders> loaders_;
  std::shared_ptr<CSurfaceManager> surfaces_;
  std::shared_ptr<CVelkoraLayer> root_;
  NamedLayers named_;
  std::map<std::string, std::shared_ptr<IDisplayObject>> additional_;
  std::shared_ptr<IDisplayObject> overlay_;
  std::unique_ptr<CStageTransition> transition_;
  // Runs when the running transition ends (the engine's wait).
  std::function<void()> transitionEnd_;
  CScreenshot screenshot_;
  IRenderWindow* window_ = nullptr;
  bool software_ = false;

  int stageWidth_ = 0;
  int stageHeight_ = 0;
  bool sideCut_ = false;
  std::shared_ptr<ISurface> sidePicture_;
  std::shared_ptr<ILayer> sideBars_[2];
  CScreenFitting fitting_;
  CMatrix2D screen_;

  int powerSaving_ = 0;
  // Without power saving: draw the next frame whatever the change test says.
  bool redrawRequested_ = true;
  // The engine's tag count when the last frame was considered.
  uint64_t tagsSeen_ = 0;
  // Without power saving, frames drawn after the last change: a layer
  // drawn while its dirty flags are still being handled can differ by a
  // rounding step from the same layer drawn from its kept image, and the
  // screen must end up showing the settled picture.
  static constexpr int kSettleFrames = 2;
  int settleFrames_ = kSettleFrames;
  // The screen is cleared in every one of the first frames.
  int firstFrames_ = 2;

  // Drawing only the changed part of the screen (software renderer). The
  // screen bounds of each top-level object (the root's children, the
  // additional objects, the named layers the stage draws, the overlay) as
  // last drawn; a frame whose change the dirty flags and tweens tell alone
  // redraws the bounds, old and new, of what changed, moved, came or went,
  // clipped to them. The settling frames redraw what their change touched.
  // An object that does not show (hidden, or a message layer hidden by the
  // engine) has empty bounds. For a message layer, also what changed among
  // its pieces (CTextLayer::pieceChanges) and where.
  SBlendRect lastDrawn_;
  using BoundsMap = std::map<const IDisplayObject*, TRect<float>>;
  struct STextPieces {
    int change = 0;
    TRect<float> rect;
  };
  using TextPiecesMap = std::map<const IDisplayObject*, STextPieces>;
  void collectBounds(BoundsMap& out, TextPiecesMap& pieces) const;
  BoundsMap drawnBounds_;
  TRect<float> settleDamage_;
  bool settleFull_ = true;
};

}  // namespace velkora

// CStageTransition: the whole-screen transitions of the `trans` tag, from the
// root layer's fore page to its back page.
//
// While a transition runs, the stage draws the fore page as usual and shows
// the back page over it through the transition layer: a renderer layer whose
// surface (the transition surface, the stage's size) holds the back page
// rendered through the identity matrix. The back page is rendered again only
// when it changed. Two kinds:
//   crossfade: the transition layer's alpha goes from 0 to 1;
//   rule:      the layer is masked by a grayscale rule image (tiled to the
//              stage's size) through the pair (vague, step): pixels whose
//              rule value is below step - vague show the back page, those
//              above step + vague the fore page, with a soft edge between;
//              step goes from -vague to 255 + vague.
// A tween in the engine's registry drives the value; its completion calls
// the function given at start (the stage flips the pages there).
//
//   CStageTransition transition(renderer, loaders, 800, 600);
//   transition.startCrossfade(500, [&] { stage.flip(); });
//   ... each frame: transition.draw(root, screenMatrix);
//   transition.finish();   // a click: jump to the end, completion runs
//   transition.stop();     // flip: the effect ends without completion
//
// Engine thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "display/matrix_2d.h"

namespace velkora {

class CImageLoaders;
class CLayerSet;
class IGraphicsRenderer;
class ILayer;
class ISurface;

// Messages of `trans` type 2 (UTF-8).
extern const char kMsgRuleNotLoaded[];
extern const char kMsgRuleNotGrayscale[];

class CStageTransition {
 public:
  enum State : int {
    kNone = 0,
    kCrossfade = 1,
    kRule = 2,
  };

  // width x height is the stage (game) size.
  CStageTransition(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders, int width,
                   int height);
  // Stops the running tween (its completion never runs).
  ~CStageTransition();
  CStageTransition(const CStageTransition&) = delete;
  CStageTransition& operator=(const CStageTransition&) = delete;

  // Starts a crossfade of `time` ms. completion runs when the tween ends (or
  // finish() is called). A transition already running is stopped first.
  // Returns true on failure (no transition surface could be made).
  bool startCrossfade(unsigned int time, std::function<void()> completion);
  // Starts a rule transition with the image file `rule` (which must decode
  // to an 8-bit grayscale surface), softness `vague` (0..255 units) over
  // `time` ms. Returns the tag's message (UTF-8), empty on success; on
  // failure nothing changes.
  std::string startRule(const std::string& rule, int vague, unsigned int time, std::function<void()> completion);

  // Jumps the tween to its end: the completion runs.
  void finish();
  // Ends the screen effect without running the completion: state 0, the
  // transition layer reset.
  void stop();

  int state() const { return state_; }
  bool isRunning() const { return state_ != kNone; }
  int vague() const { return vague_; }
  int step() const { return step_; }
  // The stage-size mask of the running (or last) rule transition.
  const std::shared_ptr<ISurface>& mask() const { return mask_; }
  const std::shared_ptr<ILayer>& layer() const { return layer_; }
  const std::shared_ptr<ISurface>& surface() const { return surface_; }

  // The drawing of a frame while the transition runs: root's fore page
  // through screen, the back page into the transition surface when it
  // changed, the handled flags cleared, then the transition layer through
  // screen.
  void draw(CLayerSet& root, const CMatrix2D& screen);

 private:
  // The transition surface and layer, made on first use. True on failure.
  bool prepare();
  void stopTween();
  // The tween's completion: the transition is over, then the caller's
  // function runs.
  void complete();
  // The stage-size mask from a rule image (tiled when its size differs).
  std::shared_ptr<ISurface> tileMask(const std::shared_ptr<ISurface>& rule) const;

  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::shared_ptr<CImageLoaders> loaders_;
  int width_;
  int height_;
  int state_ = kNone;
  int vague_ = 0;
  int step_ = 0;
  std::shared_ptr<ISurface> mask_;
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<ILayer> layer_;
  // The back page must be rendered into the surface at the next draw.
  bool backStale_ = false;
  int tweenId_ = -1;
  std::function<void()> completion_;
  // Tells completions of stopped tweens apart from the running one's.
  unsigned int generation_ = 0;
};

}  // namespace velkora

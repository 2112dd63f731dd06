// IVideoLayer: a movie shown by an engine layer. The layer's surface is
// refreshed from a software decoder once per drawn frame, so a video takes
// part in the layer tree like an image (moved, faded, tweened, flipped).
//
// Two decoders implement it: CMja (the engine's motion-JPEG container,
// decoded on the engine thread) and CTheora (Ogg Theora, decoded on a thread
// of its own, optionally paired with a mask movie that supplies alpha).
//
//   std::shared_ptr<IVideoLayer> video = std::make_shared<CMja>(clock);
//   if (video->open(surface, file, loop)) ...   // true on failure
//   video->setCompletionHandler([] { ... });     // runs once, at the end
//   layer->setAttachedPlayer(video);             // advanced once per frame
//
// Times are milliseconds of the clock given at construction (the engine's
// frame clock, so fixed-clock runs are deterministic); playback time starts
// at the first update.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "display/velkora_layer.h"

namespace velkora {

class CFile;
class ISurface;

class IVideoLayer : public IAttachedPlayer {
 public:
  using Clock = std::function<uint32_t()>;

  ~IVideoLayer() override = default;
  // Reads the movie's header from file (which the player keeps open) and
  // shows its first frame in surface. Returns true on failure.
  virtual bool open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop) = 0;
  // Shows the frame due now.
  virtual void update() = 0;
  virtual bool isPlaying() const = 0;
  // Milliseconds of lag tolerated before frames are skipped; negative: never
  // skip (each frame is shown in turn).
  virtual void setDelayMargin(int milliseconds) = 0;
  // Runs once when a movie that does not loop has shown its last frame.
  virtual void setCompletionHandler(std::function<void()> handler) = 0;

  // The layer advances its attached player once per drawn frame.
  void advance() override { update(); }
  bool isRunning() const override { return isPlaying(); }
};

}  // namespace velkora

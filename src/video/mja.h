// CMja: the engine's motion-JPEG container (".mja"), decoded on the engine
// thread.
//
// File layout (integers little-endian):
//   0  3  "MJA"
//   3  1  flags; bit 0: every frame carries an alpha image
//   4  4  frames per second (unsigned)
//   8  ... frames to the end of the file: colour size (4), a baseline JPEG of
//          that many bytes; with alpha, alpha size (4) and a grey JPEG of the
//          same width and height.
// There is no frame count: the index is built by walking the frames, and a
// frame whose sizes or bytes are not all in the file ends the movie (a
// truncated file plays the frames it holds whole).
//
// Frame i is shown from (i x 1000 / fps) ms after the first update; with N
// frames the last one is reached at (N - 1) x 1000 / fps ms, where a movie
// that loops starts over and one that does not stops, keeps the last frame
// and runs its completion handler once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "video/video_layer.h"

namespace velkora {

class CJpg;

class CMja : public IVideoLayer {
 public:
  // Largest frames per second accepted: a higher value is not a movie.
  static constexpr uint32_t kMaxFps = 1000;

  // Without a clock the process-wide millisecond clock is read.
  explicit CMja(Clock clock = nullptr);
  ~CMja() override;

  bool open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop) override;
  void update() override;
  bool isPlaying() const override { return playing_; }
  void setDelayMargin(int) override {}  // frames are chosen by time: nothing queues up
  void setCompletionHandler(std::function<void()> handler) override { onComplete_ = std::move(handler); }

  size_t frameCount() const { return frames_.size(); }
  bool hasAlpha() const { return (flags_ & 1) != 0; }
  float frameDuration() const { return frameDuration_; }
  // The frame shown last (-1 before the first).
  int currentFrame() const { return shown_; }

 private:
  struct CFrame {
    int64_t offset;      // of the colour image
    uint32_t colorSize;
    uint32_t alphaSize;  // 0 without alpha
  };

  uint32_t now() const;
  bool buildIndex(int64_t fileSize);
  // Reads and decodes frame i into the surface. Returns true on failure.
  bool showFrame(size_t i);

  Clock clock_;
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<CFile> file_;
  std::unique_ptr<CJpg> jpeg_;
  uint8_t flags_ = 0;
  std::vector<CFrame> frames_;
  std::vector<uint8_t> colorBuffer_;
  std::vector<uint8_t> alphaBuffer_;
  float frameDuration_ = 0;
  bool loop_ = false;
  bool playing_ = false;
  uint32_t start_ = 0;
  bool started_ = false;
  int shown_ = -1;
  std::function<void()> onComplete_;
};

}  // namespace velkora

// CTheora: an Ogg Theora movie (".ogv") in a layer, decoded on a thread of
// its own.
//
// The engine thread asks for frames (update); the decoding thread decodes
// them and hands over the last picture, which the next update converts into
// the surface (full-range Y'CbCr in 16.16 fixed point). Only the Theora
// stream is decoded: other logical streams (sound) are skipped, so a video
// layer is silent. A movie "op.ogv" is paired with "op_m.ogv" when that file
// exists: the mask movie is asked for the same frames and its luma becomes
// the pixel alpha.
//
// Lag: when the delay margin is not negative and the engine is behind by
// more than the margin, up to one second of frames is asked for at once;
// while it is two or more frames behind, the thread decodes key frames only.
//
// With the virtual clock (headless tests) update waits until the frames it
// asked for are decoded, so what a frame shows never depends on thread
// timing.
//
// Thread safety: every method is for the engine thread; the decoding thread
// touches only the Ogg/Theora state and the picture buffer (under mutex_).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include "video/video_layer.h"

namespace velkora {

class CFileFactory;

class CTheora : public IVideoLayer {
 public:
  // Largest picture accepted, in pixels a side.
  static constexpr uint32_t kMaxSide = 16384;

  // files opens the mask companion; without it no companion is looked for.
  explicit CTheora(Clock clock = nullptr, std::shared_ptr<CFileFactory> files = nullptr);
  ~CTheora() override;

  bool open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop) override;
  void update() override;
  bool isPlaying() const override { return playing_; }
  void setDelayMargin(int milliseconds) override { delayMargin_ = milliseconds; }
  void setCompletionHandler(std::function<void()> handler) override { onComplete_ = std::move(handler); }
  // Stops the decoding thread (and the mask's) and closes the files.
  void close();

  float frameDuration() const { return frameDuration_; }
  bool hasMask() const { return mask_ != nullptr; }
  // Frames converted into the surface so far.
  uint32_t framesShown() const { return shownCount_; }

  // Full-range Y'CbCr to 0xAARRGGBB (alpha 0xFF), as the surface gets it.
  static uint32_t convertPixel(int y, int cb, int cr);

 private:
  // One decoded picture: the three planes, tightly packed.
  struct CPicture {
    int width = 0, height = 0;        // luma size of the frame buffer
    int chromaShiftX = 0, chromaShiftY = 0;
    std::vector<uint8_t> y, cb, cr;
    uint32_t number = 0;              // frames decoded when it was taken (1-based)
  };

  uint32_t now() const;
  // Headers up to the first video packet. Returns true on failure.
  bool readHeaders();
  // Feeds the next block of the file into the Ogg layer; false at its end.
  bool feed();
  // The next packet of the Theora stream; false at the end of the file.
  bool nextPacket(ogg_packet& packet);
  void rewind();
  void decodeLoop();
  // Asks for frames up to `count` (decoding-thread units: frames decoded).
  void request(uint32_t count);
  // Waits (virtual clock only) until every frame asked for is decoded.
  void awaitRequested();
  // Copies the newest picture into out when one is waiting; true when it did.
  bool takePicture(CPicture& out);
  void convert(const CPicture& picture, const CPicture* mask);

  Clock clock_;
  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<CFile> file_;
  std::unique_ptr<CTheora> mask_;
  bool loop_ = false;
  bool playing_ = false;
  std::function<void()> onComplete_;

  // Ogg/Theora state: the opening thread, then only the decoding thread.
  ogg_sync_state sync_{};
  std::vector<ogg_stream_state> streams_;  // every logical stream seen (for page routing)
  int videoSerial_ = -1;
  bool haveVideo_ = false;
  ogg_stream_state video_{};
  th_info info_{};
  th_comment comment_{};
  th_setup_info* setup_ = nullptr;
  th_dec_ctx* decoder_ = nullptr;
  bool pendingPacket_ = false;   // the first data packet read with the headers
  ogg_packet firstPacket_{};
  std::vector<unsigned char> firstPacketData_;
  int64_t dataStart_ = 0;        // file offset after the header pages

  // Shared with the decoding thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stop_ = false;
  bool finished_ = false;     // end of a movie that does not loop
  uint32_t requested_ = 0;    // frames asked for
  uint32_t decoded_ = 0;      // frames counted by the thread
  bool newPicture_ = false;
  CPicture picture_;

  // Engine thread.
  float frameDuration_ = 0;
  uint32_t skipLimit_ = 1;
  int delayMargin_ = -1;
  uint32_t start_ = 0;
  bool started_ = false;
  uint32_t shownCount_ = 0;
  CPicture current_;
  CPicture maskPicture_;
};

}  // namespace velkora

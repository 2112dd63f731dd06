// CVideo: a full-screen movie played while the script waits (`video`
// without `id`). Any container and codec FFmpeg's libraries know plays
// (WebM with VP8/VP9 and Vorbis/Opus, MP4 with H.264 and AAC, Ogg Theora);
// the file is read through the engine's file layer, so movies inside pack
// archives play too.
//
// The picture is drawn by the stage as its overlay: the movie scaled to fit
// the game screen at one scale over black, so the bars beside or above it
// are black. The sound goes through the engine's mixer (one streaming
// buffer at the movie's volume), so it is heard like any other sound and
// recorded by the headless audio output.
//
// Decoding runs on the engine thread, once per frame (update): the frame due
// at the clock's time is shown (frames the engine was too slow for are
// decoded but not converted) and the sound buffer is kept half a second
// ahead of its play cursor. The movie ends when its last frame has been
// shown for its duration and its sound has played out, or by stop().
//
// Damaged files end playback early (a broken packet is skipped, a broken
// container ends the movie); nothing in a file decides an allocation that
// the decoders have not checked.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace velkora {

class CFile;
class CSoundBuffer;
class CSoundMixer;
class IDisplayObject;
class IGraphicsRenderer;
class ILayer;
class ISurface;

class CVideo {
 public:
  using Clock = std::function<uint32_t()>;

  // The movie's attenuation in hundredths of a decibel for a volume setting
  // of 0..1000 (s.videovol): 1000 and above are full level, 0 and below
  // silence (-10000), 500 is -602.
  static int attenuationFromVolume(int volume);

  explicit CVideo(Clock clock = nullptr);
  ~CVideo();
  CVideo(const CVideo&) = delete;
  CVideo& operator=(const CVideo&) = delete;

  // Opens the movie (the player keeps file) and prepares its picture for a
  // stage of stageWidth x stageHeight. Without mixer the movie is silent.
  // Returns true on failure (no video stream, unknown codec, broken file).
  bool open(std::shared_ptr<CFile> file, IGraphicsRenderer& renderer, int stageWidth, int stageHeight,
            std::shared_ptr<CSoundMixer> mixer, int attenuation);
  // Shows the frame due now and feeds the sound. The clock starts at the
  // first update.
  void update();
  bool isPlaying() const { return playing_; }
  // Ends playback now (input, or the engine stopping it).
  void stop();

  // What the stage draws above the game while the movie plays.
  std::shared_ptr<IDisplayObject> overlay() const { return overlay_; }
  int width() const;
  int height() const;
  // Pictures converted so far, and the time (ms) of the last one.
  uint32_t framesShown() const { return framesShown_; }

 private:
  struct CPacketQueue {
    std::deque<AVPacket*> packets;
    size_t bytes = 0;
  };

  uint32_t now() const;
  // Reads one packet into the queue of its stream; false at the end of the
  // file (or when the file breaks).
  bool readPacket();
  // The next decoded picture into frame_; false when the video has ended.
  bool decodeVideo();
  // Decodes sound until pcm_ holds at least frames frames or the sound ends.
  void decodeAudio(size_t frames);
  void feedSound(uint32_t elapsed);
  void showFrame(AVFrame* frame);
  static void clearQueue(CPacketQueue& queue);

  Clock clock_;
  std::shared_ptr<CFile> file_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoStream_ = -1;
  int audioStream_ = -1;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;      // the next picture (decoded, not yet due)
  AVFrame* audioFrame_ = nullptr;
  bool haveNext_ = false;
  int64_t nextTime_ = 0;          // ms of frame_
  CPacketQueue videoPackets_, audioPackets_;
  bool endOfFile_ = false;
  bool videoEnded_ = false;
  bool audioEnded_ = false;
  bool videoFlushed_ = false, audioFlushed_ = false;

  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<ILayer> picture_;
  std::shared_ptr<IDisplayObject> overlay_;
  int64_t lastTime_ = -1;         // ms of the last picture shown
  int64_t frameDurationMs_ = 33;
  uint32_t framesShown_ = 0;

  std::shared_ptr<CSoundBuffer> sound_;
  std::vector<int16_t> pcm_;      // decoded sound not yet in the buffer (stereo, 44.1 kHz)
  size_t pcmRead_ = 0;
  uint64_t soundWritten_ = 0;     // frames of movie sound written into the buffer
  uint64_t written_ = 0;          // frames written, sound and silence
  uint32_t writeOffset_ = 0;      // bytes
  uint32_t lastCursor_ = 0;
  uint64_t played_ = 0;           // frames the buffer has played

  bool playing_ = false;
  bool started_ = false;
  uint32_t start_ = 0;
};

}  // namespace velkora

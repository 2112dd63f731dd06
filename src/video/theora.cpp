/*
 * Plays an Ogg Theora movie on a decoding thread. open reads the headers, checks the picture,
 * creates the decoder, opens an optional mask movie, creates the surface and starts decodeLoop.
 * update turns elapsed time into a count of frames requested. decodeLoop pulls packets through
 * feed and nextPacket, decodes them, and publishes the newest picture under mutex_; takePicture
 * swaps that picture out, and convert writes it as ARGB, with the mask's luma as alpha. While the
 * thread runs, requested_, decoded_, finished_, newPicture_ and stop_ are touched only under
 * mutex_. close must join the thread before the file or the Ogg state goes away.
 */
#include "video/theora.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "file/file.h"
#include "file/file_name.h"
#include "platform/clock.h"
#include "render/surface.h"

namespace velkora {

namespace {

// Bytes pulled from the file on each feed call.
constexpr size_t kFeedBlock = 65536;
// A file that has shown no Theora header after this much is not a movie.
constexpr int64_t kHeaderSearchLimit = 16 * 1024 * 1024;
// Longest a virtual-clock update waits for the decoder (a broken thread must
// not hang a test run).
constexpr auto kVirtualWait = std::chrono::seconds(10);

// 16.16 fixed-point products of the full-range Y'CbCr coefficients.
struct CYuvTables {
  // Each table is indexed by the raw Cb or Cr byte and holds coefficient x (byte - 128) x 65536.
  // For example, crR[228] = round(1.402 x 100 x 65536) = 9188147.
  int32_t crR[256], cbG[256], crG[256], cbB[256];
  CYuvTables() {
    for (int i = 0; i < 256; ++i) {
      const double c = i - 128;
      crR[i] = static_cast<int32_t>(std::lround(1.402 * c * 65536.0));
      cbG[i] = static_cast<int32_t>(std::lround(-0.344 * c * 65536.0));
      crG[i] = static_cast<int32_t>(std::lround(-0.714 * c * 65536.0));
      cbB[i] = static_cast<int32_t>(std::lround(1.772 * c * 65536.0));
    }
  }
};

const CYuvTables& yuvTables() {
  // Built once, on first use.
  static const CYuvTables tables;
  return tables;
}

inline uint32_t clampByte(int32_t v16) {
  // Takes the integer part of a 16.16 value and clamps it to 0..255.
  const int32_t v = v16 >> 16;
  return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// "dir/op.ogv" -> "dir/op_m.ogv"; a name without extension gets "_m." too.
std::string maskName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t sep = name.find_last_of("/\\");
  // A dot before the last separator belongs to a directory, so "a.d/op" gives "a.d/op_m.".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name + "_m.";
  return name.substr(0, dot) + "_m." + name.substr(dot + 1);
}

}  // namespace

uint32_t CTheora::convertPixel(int y, int cb, int cr) {
  const CYuvTables& t = yuvTables();
  // Y 100 with Cb and Cr at 128 finds every table entry at 0, so r = g = b = 100 and the result is
  // 0xFF646464.
  const int32_t y16 = y << 16;
  // Rounding: the tables carry the fraction, +0x8000 rounds to nearest.
  const uint32_t r = clampByte(y16 + t.crR[cr] + 0x8000);
  const uint32_t g = clampByte(y16 + t.cbG[cb] + t.crG[cr] + 0x8000);
  const uint32_t b = clampByte(y16 + t.cbB[cb] + 0x8000);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

CTheora::CTheora(Clock clock, std::shared_ptr<CFileFactory> files)
    : clock_(std::move(clock)), files_(std::move(files)) {
  // The Ogg and Theora state is initialised here so that the destructor can clear it whether or
  // not open ran.
  ogg_sync_init(&sync_);
  th_info_init(&info_);
  th_comment_init(&comment_);
}

CTheora::~CTheora() {
  // close joins the thread first, so no decoding touches the state freed below.
  close();
  for (ogg_stream_state& s : streams_) ogg_stream_clear(&s);
  if (haveVideo_) ogg_stream_clear(&video_);
  if (decoder_) th_decode_free(decoder_);
  if (setup_) th_setup_free(setup_);
  th_comment_clear(&comment_);
  th_info_clear(&info_);
  ogg_sync_clear(&sync_);
}

uint32_t CTheora::now() const { return clock_ ? clock_() : platform::clockMs(); }

void CTheora::close() {
  // The mask's own close joins the mask's thread.
  if (mask_) mask_->close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ is set under the lock so the thread's wait predicate cannot miss it.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (file_) {
    file_->close();
    file_.reset();
  }
  playing_ = false;
}

bool CTheora::feed() {
  char* buffer = ogg_sync_buffer(&sync_, kFeedBlock);
  // A null buffer ends input the same way the end of the file does.
  if (!buffer) return false;
  const size_t n = file_->read(buffer, kFeedBlock);
  ogg_sync_wrote(&sync_, static_cast<long>(n));
  return n > 0;
}

bool CTheora::readHeaders() {
  int64_t consumed = 0;
  ogg_page page;
  for (;;) {
    while (ogg_sync_pageout(&sync_, &page) != 1) {
      // consumed counts the blocks fed, so a long file with no Theora stream is given up on after
      // about 16 MiB.
      if (consumed > kHeaderSearchLimit || !feed()) return true;
      consumed += static_cast<int64_t>(kFeedBlock);
    }
    const int serial = ogg_page_serialno(&page);
    // On beginning-of-stream pages, the first stream whose first packet is a Theora header becomes
    // video_. The other streams are cleared, and their later pages are skipped by serial number.
    if (ogg_page_bos(&page)) {
      ogg_stream_state stream;
      if (ogg_stream_init(&stream, serial) != 0) return true;
      ogg_stream_pagein(&stream, &page);
      ogg_packet packet;
      if (!haveVideo_ && ogg_stream_packetout(&stream, &packet) == 1 &&
          th_decode_headerin(&info_, &comment_, &setup_, &packet) > 0) {
        video_ = stream;
        videoSerial_ = serial;
        haveVideo_ = true;
      } else {
        ogg_stream_clear(&stream);
      }
      continue;
    }
    if (!haveVideo_) return true;  // the first data page came and no Theora stream began
    if (serial != videoSerial_) continue;
    ogg_stream_pagein(&video_, &page);
    ogg_packet packet;
    for (;;) {
      const int got = ogg_stream_packetout(&video_, &packet);
      if (got == 0) break;
      if (got < 0) continue;
      // This returns a positive value for a header packet, 0 for the first data packet and a
      // negative value on error. The data packet is not kept, because open rewinds before decoding
      // starts.
      const int r = th_decode_headerin(&info_, &comment_, &setup_, &packet);
      if (r < 0) return true;
      if (r == 0) return false;  // the first frame: every header is in
    }
  }
}

// Returns to the start of the file and drops the buffered pages and packets. The header packets
// reappear, and nextPacket skips them.
void CTheora::rewind() {
  file_->seek(0, SEEK_SET);
  ogg_sync_reset(&sync_);
  ogg_stream_reset(&video_);
}

bool CTheora::nextPacket(ogg_packet& packet) {
  for (;;) {
    const int got = ogg_stream_packetout(&video_, &packet);
    if (got == 1) {
      // Header packets come round again after a rewind.
      if (packet.bytes > 0 && (packet.packet[0] & 0x80) != 0) continue;
      return true;
    }
    if (got < 0) continue;  // a gap: take the next packet
    ogg_page page;
    int paged;
    // -1 from pageout reports bytes skipped while syncing; only 0 means more input is needed.
    while ((paged = ogg_sync_pageout(&sync_, &page)) != 1) {
      if (paged == 0 && !feed()) return false;
    }
    // Pages of other streams are dropped.
    if (ogg_page_serialno(&page) == videoSerial_) ogg_stream_pagein(&video_, &page);
  }
}

bool CTheora::open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop) {
  // A joinable thread means this object is already playing, and it is not reopened.
  if (!surface || !file || file->size() < 0 || thread_.joinable()) return true;
  file_ = std::move(file);
  file_->seek(0, SEEK_SET);
  if (readHeaders()) {
    file_.reset();
    return true;
  }
  // Bounding each side by kMaxSide keeps the later width x height products in range. The zero fps
  // checks keep the rate defined.
  if (info_.pic_width == 0 || info_.pic_height == 0 || info_.pic_width > kMaxSide || info_.pic_height > kMaxSide ||
      info_.frame_width > kMaxSide || info_.frame_height > kMaxSide || info_.fps_numerator == 0 ||
      info_.fps_denominator == 0 || info_.pixel_fmt == TH_PF_RSVD || info_.pixel_fmt >= TH_PF_NFORMATS) {
    file_.reset();
    return true;
  }
  decoder_ = th_decode_alloc(&info_, setup_);
  if (!decoder_) {
    file_.reset();
    return true;
  }
  const float rate = static_cast<float>(info_.fps_numerator) / static_cast<float>(info_.fps_denominator);
  frameDuration_ = 1000.0f / rate;
  // One second of frames, rounded up: 29.97 fps gives 30.
  skipLimit_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(rate)));
  loop_ = loop;
  // readHeaders consumed the start of the data. Rewinding makes decoding begin at the first frame.
  rewind();

  // The mask movie: a failure only drops it.
  if (files_) {
    std::shared_ptr<CFile> maskFile = files_->create();
    maskFile->setCharset(file_->charset());
    if (!maskFile->open(maskName(file_->name()))) {
      // The mask gets no file factory, so it never looks for a mask of its own.
      auto mask = std::make_unique<CTheora>(clock_);
      auto maskSurface = std::make_shared<CSurface>();
      if (!mask->open(maskSurface, maskFile, loop)) mask_ = std::move(mask);
    }
  }
  surface_ = std::move(surface);
  if (surface_->create(static_cast<int>(info_.pic_width), static_cast<int>(info_.pic_height),
                       mask_ ? ISurface::PIXEL_A8R8G8B8 : ISurface::PIXEL_X8R8G8B8)) {
    // close also stops the mask's thread, which is already running.
    close();
    return true;
  }
  // These are reset before the thread starts, so no lock is needed yet.
  requested_ = decoded_ = shownCount_ = 0;
  stop_ = finished_ = newPicture_ = false;
  started_ = false;
  playing_ = true;
  thread_ = std::thread(&CTheora::decodeLoop, this);
  return false;
}

void CTheora::decodeLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  CPicture local;
  for (;;) {
    // The thread wakes on stop, or when more frames are asked for than it has counted. After a
    // non-looping end it waits only for stop.
    wake_.wait(lock, [this] { return stop_ || (decoded_ < requested_ && !finished_); });
    if (stop_) return;
    // Snapshots are taken under the lock, and the lock is released while decoding so the engine
    // thread is not held up.
    const uint32_t target = requested_;
    const uint32_t done = decoded_;
    lock.unlock();

    ogg_packet packet;
    bool got = nextPacket(packet);
    // A looping movie starts over at its end without an empty step.
    if (!got && loop_) {
      rewind();
      got = nextPacket(packet);
    }
    bool picture = false;
    if (got) {
      // Far behind: only key frames (bit 6 of the first byte clear) are
      // decoded until the thread has caught up to one frame of the request.
      const bool catchingUp = target - done >= 2;
      const bool keyFrame = packet.bytes > 0 && (packet.packet[0] & 0x40) == 0;
      if (!catchingUp || keyFrame) {
        if (th_decode_packetin(decoder_, &packet, nullptr) == 0) {
          th_ycbcr_buffer buffer;
          if (th_decode_ycbcr_out(decoder_, buffer) == 0) {
            local.width = buffer[0].width;
            local.height = buffer[0].height;
            // In the Theora pixel format, bit 0 set means full-width chroma and bit 1 set means
            // full-height chroma. 4:2:0 (0) halves both; 4:2:2 (2) halves only the width.
            local.chromaShiftX = (info_.pixel_fmt & 1) ? 0 : 1;
            local.chromaShiftY = (info_.pixel_fmt & 2) ? 0 : 1;
            std::vector<uint8_t>* planes[3] = {&local.y, &local.cb, &local.cr};
            for (int p = 0; p < 3; ++p) {
              const th_img_plane& plane = buffer[p];
              planes[p]->resize(static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height));
              // Rows are copied without the decoder's stride padding, giving the packed planes
              // that convert indexes.
              for (int row = 0; row < plane.height; ++row)
                std::memcpy(planes[p]->data() + static_cast<size_t>(row) * static_cast<size_t>(plane.width),
                            plane.data + static_cast<ptrdiff_t>(row) * plane.stride, static_cast<size_t>(plane.width));
            }
            picture = true;
          }
        }
      }
    }

    lock.lock();
    // No packet, even after a loop's rewind, ends the movie.
    if (!got) {
      finished_ = true;
    } else {
      // Every packet, decoded or skipped, counts toward the request.
      ++decoded_;
      if (picture) {
        // Swapping lets both buffers keep their storage for reuse. A picture not yet taken is
        // replaced by the newer one.
        std::swap(picture_, local);
        picture_.number = decoded_;
        newPicture_ = true;
      }
    }
    wake_.notify_all();
  }
}

void CTheora::request(uint32_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Requests only grow; a smaller count is ignored.
    if (count <= requested_) return;
    requested_ = count;
  }
  wake_.notify_all();
}

void CTheora::awaitRequested() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait is bounded by kVirtualWait, so a stuck thread cannot hang the caller.
  wake_.wait_for(lock, kVirtualWait, [this] { return stop_ || finished_ || decoded_ >= requested_; });
}

bool CTheora::takePicture(CPicture& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!newPicture_) return false;
  std::swap(out, picture_);
  newPicture_ = false;
  return true;
}

void CTheora::update() {
  if (!playing_) return;
  const uint32_t t = now();
  if (!started_) {
    start_ = t;
    started_ = true;
  }
  // At 40 ms a frame, 130 ms after the start gives due 3, so four decoded frames are needed.
  const auto due = static_cast<uint32_t>(std::floor(static_cast<float>(t - start_) / frameDuration_));
  uint32_t requested;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requested = requested_;
  }
  // Frame k is shown once k + 1 frames are decoded.
  if (due + 1 > requested) {
    // Requested 2 and due 9 give want 3 and a lag of 6. With a 100 ms margin, 6 x 40 = 240 > 100,
    // so want grows by min(6, skipLimit_).
    uint32_t want = requested + 1;
    const uint32_t lag = due + 1 - want;
    if (delayMargin_ >= 0 && static_cast<float>(lag) * frameDuration_ > static_cast<float>(delayMargin_))
      want += std::min(lag, skipLimit_);
    request(want);
    // The mask is asked for the same count, so its pictures keep pace with the colour movie.
    if (mask_) mask_->request(want);
  }
  if (platform::isVirtualClock()) {
    awaitRequested();
    if (mask_) mask_->awaitRequested();
  }
  if (takePicture(current_)) {
    const CPicture* mask = nullptr;
    if (mask_) {
      mask_->takePicture(maskPicture_);
      // When the mask has nothing new, its previous picture is reused. A mask that has never
      // delivered a picture leaves the pixels opaque.
      if (!maskPicture_.y.empty()) mask = &maskPicture_;
    }
    convert(current_, mask);
    ++shownCount_;
  }
  bool ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The movie ends only after its last picture has been taken and shown.
    ended = finished_ && !newPicture_;
  }
  if (ended) {
    playing_ = false;
    if (onComplete_) {
      std::function<void()> done = std::move(onComplete_);
      onComplete_ = nullptr;
      done();
    }
  }
}

void CTheora::convert(const CPicture& pic, const CPicture* mask) {
  // The region is clipped to the smaller of the picture and the surface.
  const int w = std::min<int>(static_cast<int>(info_.pic_width), surface_->width());
  const int h = std::min<int>(static_cast<int>(info_.pic_height), surface_->height());
  // pic_x and pic_y place the visible picture inside the padded frame buffer.
  const int x0 = static_cast<int>(info_.pic_x);
  const int y0 = static_cast<int>(info_.pic_y);
  // A frame buffer too small for that region is not converted.
  if (pic.width < x0 + w || pic.height < y0 + h) return;
  // Chroma width rounds up: 9 luma columns with shift 1 give 5.
  const int cw = (pic.width + pic.chromaShiftX) >> pic.chromaShiftX;
  const bool maskFits = mask && mask->width >= x0 + w && mask->height >= y0 + h;
  surface_->lock();
  for (int row = 0; row < h; ++row) {
    auto* out = reinterpret_cast<uint32_t*>(surface_->scanline(row));
    if (!out) return;
    const int sy = y0 + row;
    const uint8_t* yRow = pic.y.data() + static_cast<size_t>(sy) * static_cast<size_t>(pic.width);
    const size_t cRow = static_cast<size_t>(sy >> pic.chromaShiftY) * static_cast<size_t>(cw);
    const uint8_t* maskRow = maskFits ? mask->y.data() + static_cast<size_t>(sy) * static_cast<size_t>(mask->width) : nullptr;
    for (int col = 0; col < w; ++col) {
      const int sx = x0 + col;
      const size_t c = cRow + static_cast<size_t>(sx >> pic.chromaShiftX);
      uint32_t argb = convertPixel(yRow[sx], pic.cb[c], pic.cr[c]);
      // When a mask is set but does not cover the region, the pixels stay opaque.
      if (mask) argb = (argb & 0x00FFFFFFu) | (maskRow ? static_cast<uint32_t>(maskRow[sx]) << 24 : 0xFF000000u);
      out[col] = argb;
    }
  }
  surface_->finishLoading();
}

}  // namespace velkora

#include "image/psd_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "file/file.h"
#include "image/image_limits.h"
#include "render/graphics_renderer.h"
#include "render/surface.h"

namespace velkora {
namespace {

constexpr int kCompressionRaw = 0;
constexpr int kCompressionPackBits = 1;
constexpr int kChannelAlpha = -1;
constexpr int kChannelUserMask = -2;

// Big-endian reads from a file object. Every read reports failure on a
// short read, so a cut-off file always fails.
class PsdReader {
 public:
  explicit PsdReader(CFile& file) : file_(file) {}

  bool bytes(void* out, size_t count) { return file_.read(out, count) != count; }
  bool u8(uint32_t& out) {
    uint8_t b;
    if (bytes(&b, 1)) return true;
    out = b;
    return false;
  }
  bool u16(uint32_t& out) {
    uint8_t b[2];
    if (bytes(b, 2)) return true;
    out = static_cast<uint32_t>(b[0]) << 8 | b[1];
    return false;
  }
  bool u32(uint32_t& out) {
    uint8_t b[4];
    if (bytes(b, 4)) return true;
    out = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
          b[3];
    return false;
  }
  bool i16(int& out) {
    uint32_t v;
    if (u16(v)) return true;
    out = static_cast<int16_t>(static_cast<uint16_t>(v));
    return false;
  }
  bool i32(int32_t& out) {
    uint32_t v;
    if (u32(v)) return true;
    out = static_cast<int32_t>(v);
    return false;
  }
  bool skip(int64_t count) { return file_.seek(count, SEEK_CUR) != 0; }
  // Skips a section preceded by its 32-bit length.
  bool skipSection() {
    uint32_t length;
    return u32(length) || skip(length);
  }
  int64_t tell() { return file_.tell(); }
  // Bytes from here to the end of the file; -1 when unknown.
  int64_t left() {
    const int64_t size = file_.size();
    const int64_t here = file_.tell();
    return size >= 0 && here >= 0 && size >= here ? size - here : -1;
  }
  bool seekTo(int64_t position) { return position < 0 || file_.seek(position, SEEK_SET) != 0; }

 private:
  CFile& file_;
};

struct PsdHeader {
  int channels = 0;
  int width = 0;
  int height = 0;
};

// Reads the file header and skips to the start of the layer and mask
// section. Returns true on failure.
bool readHeader(PsdReader& in, PsdHeader& header) {
  char signature[4];
  if (in.bytes(signature, 4) || std::memcmp(signature, "8BPS", 4) != 0) return true;
  // Version (1 PSD, 2 PSB) and six reserved bytes.
  if (in.skip(2 + 6)) return true;
  uint32_t channels, height, width, depth, mode;
  if (in.u16(channels) || in.u32(height) || in.u32(width) || in.u16(depth) || in.u16(mode)) return true;
  if ((channels != 3 && channels != 4) || depth != 8 || mode != 3) return true;
  if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide)) return true;
  header.channels = static_cast<int>(channels);
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  // Colour-mode data and image resources.
  return in.skipSection() || in.skipSection();
}

// Expands one PackBits row of count input bytes into exactly width bytes.
bool unpackBits(const uint8_t* in, size_t count, uint8_t* out, size_t width) {
  size_t i = 0;
  size_t o = 0;
  while (i < count && o < width) {
    const int n = static_cast<int8_t>(in[i++]);
    if (n >= 0) {
      const size_t run = static_cast<size_t>(n) + 1;
      if (run > count - i || run > width - o) return true;
      std::memcpy(out + o, in + i, run);
      i += run;
      o += run;
    } else if (n != -128) {
      const size_t run = static_cast<size_t>(1 - n);
      if (i >= count || run > width - o) return true;
      std::memset(out + o, in[i++], run);
      o += run;
    }
  }
  return o != width;
}

// Destination byte of a channel inside a 32-bit pixel (B, G, R, A), or -1
// for channels the engine does not show.
int channelByte(int channelId) {
  if (channelId >= 0 && channelId <= 2) return 2 - channelId;
  if (channelId == kChannelAlpha) return 3;
  return -1;
}

// Decodes the planes of channels whose ids are given, stored one after the
// other with one compression for all (the merged image) or each preceded by
// its own compression word (layers, perPlaneCompression). PackBits planes
// start with their row byte counts: all of them up front for the merged
// image, per plane for layers.
class PlaneDecoder {
 public:
  PlaneDecoder(PsdReader& in, ISurface& surface) : in_(in), surface_(surface) {}

  // The merged image's planes, after its compression word and (PackBits)
  // the counts of every row of every channel, which the caller has read.
  bool decodeMerged(int channels, int compression, const std::vector<uint32_t>& counts) {
    const int height = surface_.height();
    for (int c = 0; c < channels; ++c) {
      const uint32_t* planeCounts = counts.empty() ? nullptr : counts.data() + static_cast<size_t>(c) * height;
      if (decodePlane(compression, planeCounts, c == 3 ? 3 : 2 - c)) return true;
    }
    return false;
  }

  // One layer channel: compression word, then (PackBits) its row counts,
  // then the plane. byte < 0 reads nothing (the caller skips the channel).
  bool decodeLayerChannel(int byte) {
    uint32_t compression;
    if (in_.u16(compression)) return true;
    const int height = surface_.height();
    std::vector<uint32_t> counts;
    if (compression == kCompressionPackBits) {
      counts.resize(static_cast<size_t>(height));
      for (uint32_t& count : counts)
        if (in_.u16(count)) return true;
    } else if (compression != kCompressionRaw) {
      return true;
    }
    return decodePlane(static_cast<int>(compression), counts.empty() ? nullptr : counts.data(), byte);
  }

 private:
  bool decodePlane(int compression, const uint32_t* counts, int byte) {
    const int width = surface_.width();
    const int height = surface_.height();
    row_.resize(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      if (compression == kCompressionRaw) {
        if (in_.bytes(row_.data(), row_.size())) return true;
      } else {
        packed_.resize(counts[y]);
        if (in_.bytes(packed_.data(), packed_.size())) return true;
        if (unpackBits(packed_.data(), packed_.size(), row_.data(), row_.size())) return true;
      }
      uint8_t* line = surface_.scanline(y);
      if (!line) return true;
      for (int x = 0; x < width; ++x) line[static_cast<size_t>(x) * 4 + byte] = row_[static_cast<size_t>(x)];
    }
    return false;
  }

  PsdReader& in_;
  ISurface& surface_;
  std::vector<uint8_t> row_;
  std::vector<uint8_t> packed_;
};

// The fewest bytes a PackBits row of width bytes can take: every run gives
// at most 128 bytes for at least two.
uint64_t minPackedRow(int64_t width) { return static_cast<uint64_t>((width + 127) / 128) * 2; }

// Whether a channel's data of length bytes (compression word included) can
// fill a width x height plane in either compression.
bool channelCanFill(uint64_t length, int64_t width, int64_t height) {
  const uint64_t h = static_cast<uint64_t>(height);
  const uint64_t raw = static_cast<uint64_t>(width) * h;
  const uint64_t packed = h * 2 + h * minPackedRow(width);
  return length >= 2 + std::min(raw, packed);
}

void removeWhiteMatte(ISurface& surface) {
  for (int y = 0; y < surface.height(); ++y) {
    uint8_t* p = surface.scanline(y);
    for (int x = 0; x < surface.width(); ++x, p += 4) {
      const int a = p[3];
      if (a == 0 || a == 255) continue;
      for (int c = 0; c < 3; ++c) {
        int v = ((p[c] - 255) * 256) / a + 255;
        p[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

struct ChannelInfo {
  int id = 0;
  uint32_t length = 0;  // bytes of the channel's data, its compression word included
};

struct LayerRecord {
  CPsdLayer layer;
  int channelCount = 0;
  std::vector<ChannelInfo> channels;
};

// Reads one layer record. Returns true on failure (or a user mask).
bool readLayerRecord(PsdReader& in, LayerRecord& record) {
  int32_t top, left, bottom, right;
  if (in.i32(top) || in.i32(left) || in.i32(bottom) || in.i32(right)) return true;
  CPsdLayer& layer = record.layer;
  layer.top = top;
  layer.left = left;
  const int64_t width = static_cast<int64_t>(right) - left;
  const int64_t height = static_cast<int64_t>(bottom) - top;
  if (width > kMaxImageSide || height > kMaxImageSide || width < -kMaxImageSide || height < -kMaxImageSide)
    return true;
  layer.width = static_cast<int>(width);
  layer.height = static_cast<int>(height);

  uint32_t channelCount;
  if (in.u16(channelCount)) return true;
  record.channelCount = static_cast<int>(channelCount);
  for (uint32_t i = 0; i < channelCount; ++i) {
    ChannelInfo channel;
    if (in.i16(channel.id) || in.u32(channel.length)) return true;
    if (channel.id == kChannelUserMask) return true;
    record.channels.push_back(channel);
  }

  char signature[4];
  char blendKey[4];
  if (in.bytes(signature, 4) || std::memcmp(signature, "8BIM", 4) != 0 || in.bytes(blendKey, 4)) return true;
  if (std::memcmp(blendKey, "scrn", 4) == 0) layer.layerMode = 4;
  else if (std::memcmp(blendKey, "mul ", 4) == 0) layer.layerMode = 2;
  uint32_t opacity;
  if (in.u8(opacity)) return true;
  layer.alpha = static_cast<float>(opacity) / 255.0f;
  // Clipping, flags, filler.
  if (in.skip(3)) return true;

  uint32_t extraLength;
  if (in.u32(extraLength)) return true;
  const int64_t extraStart = in.tell();
  if (extraStart < 0) return true;
  // Layer mask data and blending ranges.
  if (in.skipSection() || in.skipSection()) return true;
  uint32_t nameLength;
  if (in.u8(nameLength)) return true;
  layer.name.resize(nameLength);
  if (in.bytes(&layer.name[0], nameLength)) return true;
  // Everything after the name (padding, "8BIM" blocks of extra information)
  // is skipped by the extra data's length.
  return in.seekTo(extraStart + extraLength);
}

// Reads the pixels of one layer whose channel data starts at the reader's
// position into a new surface.
bool readLayerPixels(PsdReader& in, IGraphicsRenderer& renderer, LayerRecord& record) {
  CPsdLayer& layer = record.layer;
  const int64_t start = in.tell();
  if (start < 0) return true;
  int64_t end = start;
  for (const ChannelInfo& channel : record.channels) end += channel.length;
  if (layer.width > 0 && layer.height > 0) {
    const int format = record.channelCount == 3 ? ISurface::PIXEL_X8R8G8B8 : ISurface::PIXEL_A8R8G8B8;
    // Nothing is allocated for a layer whose channels the file cannot hold.
    const int64_t left = in.left();
    if (left >= 0 && end - start > left) return true;
    for (const ChannelInfo& channel : record.channels) {
      const int byte = channelByte(channel.id);
      const bool used = byte >= 0 && (byte < 3 || format == ISurface::PIXEL_A8R8G8B8);
      if (used && !channelCanFill(channel.length, layer.width, layer.height)) return true;
    }
    CDecodeReservation reservation(static_cast<uint64_t>(layer.width) * static_cast<uint64_t>(layer.height) * 4);
    if (reservation.failed()) return true;
    std::shared_ptr<ISurface> surface = renderer.createSurface();
    if (!surface || surface->create(layer.width, layer.height, format)) return true;
    surface->lock();
    // Opaque until an alpha channel says otherwise.
    surface->fill(0xFF000000u);
    PlaneDecoder decoder(in, *surface);
    int64_t position = start;
    for (const ChannelInfo& channel : record.channels) {
      const int byte = channelByte(channel.id);
      if (byte >= 0 && (byte < 3 || format == ISurface::PIXEL_A8R8G8B8)) {
        if (in.seekTo(position) || decoder.decodeLayerChannel(byte)) return true;
      }
      position += channel.length;
    }
    surface->finishLoading();
    layer.surface = std::move(surface);
  }
  return in.seekTo(end);
}

}  // namespace

void CPsdLoader::extensions(std::vector<std::string>& out) const {
  out.push_back("psd");
  out.push_back("PSD");
}

bool CPsdLoader::load(ISurface& surface, CFile& file) {
  PsdReader in(file);
  PsdHeader header;
  if (readHeader(in, header)) return true;
  // The layer and mask section.
  if (in.skipSection()) return true;
  // The image data's layout, read before anything is allocated for the
  // pixels: the data must be able to fill every row.
  uint32_t compression;
  if (in.u16(compression)) return true;
  const uint64_t rows = static_cast<uint64_t>(header.channels) * static_cast<uint64_t>(header.height);
  uint64_t need = rows * static_cast<uint64_t>(header.width);
  std::vector<uint32_t> counts;
  if (compression == kCompressionPackBits) {
    counts.resize(static_cast<size_t>(rows));
    need = 0;
    for (uint32_t& count : counts) {
      if (in.u16(count) || count < minPackedRow(header.width)) return true;
      need += count;
    }
  } else if (compression != kCompressionRaw) {
    return true;
  }
  const int64_t left = in.left();
  if (left >= 0 && need > static_cast<uint64_t>(left)) return true;
  const int format = header.channels == 4 ? ISurface::PIXEL_A8R8G8B8 : ISurface::PIXEL_X8R8G8B8;
  CDecodeReservation reservation(static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) * 4);
  if (reservation.failed()) return true;
  if (surface.create(header.width, header.height, format)) return true;
  surface.lock();
  surface.fill(0xFF000000u);
  PlaneDecoder decoder(in, surface);
  if (decoder.decodeMerged(header.channels, static_cast<int>(compression), counts)) return true;
  if (header.channels == 4 && removeMatte_) removeWhiteMatte(surface);
  surface.finishLoading();
  return false;
}

bool CPsdLoader::loadLayers(CFile& file, IGraphicsRenderer& renderer, std::vector<CPsdLayer>& out) {
  out.clear();
  PsdReader in(file);
  PsdHeader header;
  if (readHeader(in, header)) return true;
  uint32_t layerAndMaskLength, layerInfoLength;
  if (in.u32(layerAndMaskLength)) return true;
  if (layerAndMaskLength == 0) return false;
  if (in.u32(layerInfoLength)) return true;
  if (layerInfoLength == 0) return false;
  int count;
  if (in.i16(count)) return true;
  // A negative count only says that the first alpha channel holds the
  // merged image's transparency.
  if (count < 0) count = -count;

  std::vector<LayerRecord> records;
  for (int i = 0; i < count; ++i) {
    LayerRecord record;
    if (readLayerRecord(in, record)) return true;
    records.push_back(std::move(record));
  }
  for (LayerRecord& record : records) {
    if (readLayerPixels(in, renderer, record)) return true;
  }
  out.reserve(records.size());
  for (LayerRecord& record : records) out.push_back(std::move(record.layer));
  return false;
}

}  // namespace velkora

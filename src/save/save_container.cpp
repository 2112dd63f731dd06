#include "save/save_container.h"

#include <zlib.h>

#include <cstring>

namespace velkora {

namespace {

// Deflate's best case: every 258-byte match costs at least two bits, about
// 1032 bytes out per byte in; a little slack covers the stream's header and
// end.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;
// No slot of a real game comes near this; a file that truly inflates to
// more is refused rather than held in memory.
constexpr uint64_t kMaxPayload = 128u << 20;

void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t getU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return true;
}

}  // namespace

bool buildSaveFile(SaveKind kind, const std::string& payload, std::string& out, int32_t format) {
  out.assign("BOW");
  out += static_cast<char>(kind);
  putU32(out, static_cast<uint32_t>(format));
  if (format < kSaveFormatCompressed) {
    out += payload;
    return false;
  }
  if (payload.size() > 0xFFFFFFFFu) return true;
  putU32(out, static_cast<uint32_t>(payload.size()));

  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return true;
  const size_t header = out.size();
  const uLong bound = deflateBound(&stream, static_cast<uLong>(payload.size()));
  out.resize(header + bound);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
  stream.avail_in = static_cast<uInt>(payload.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[header]);
  stream.avail_out = static_cast<uInt>(bound);
  const int result = deflate(&stream, Z_FINISH);
  const size_t written = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return true;
  out.resize(header + written);
  return false;
}

bool parseSaveFile(const std::string& bytes, SSaveFileContents& out, std::string* error) {
  if (bytes.size() < 8) return fail(error, "shorter than a header");
  if (bytes.compare(0, 3, "BOW") != 0) return fail(error, "not a save file");
  const char kind = bytes[3];
  if (kind != 'S' && kind != 'G' && kind != 'X') return fail(error, "unknown kind");
  const int32_t format = static_cast<int32_t>(getU32(bytes, 4));
  if (format / 100 != 10) return fail(error, "unsupported format");

  SSaveFileContents parsed;
  parsed.kind = static_cast<SaveKind>(kind);
  parsed.format = format;
  if (format < kSaveFormatCompressed) {
    parsed.payload = bytes.substr(8);
    out = std::move(parsed);
    return false;
  }
  if (bytes.size() < 12) return fail(error, "no payload size");
  const uint64_t declared = getU32(bytes, 8);
  const uint64_t compressed = bytes.size() - 12;
  if (declared > compressed * kMaxInflateRatio + kInflateSlack || declared > kMaxPayload) {
    return fail(error, "payload size beyond the file");
  }

  parsed.payload.resize(static_cast<size_t>(declared));
  z_stream stream{};
  if (inflateInit2(&stream, 15) != Z_OK) return fail(error, "decompressor");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 12));
  stream.avail_in = static_cast<uInt>(compressed);
  // One byte more than declared: a stream that would go on is found out.
  char spare = 0;
  stream.next_out = declared ? reinterpret_cast<Bytef*>(&parsed.payload[0]) : reinterpret_cast<Bytef*>(&spare);
  stream.avail_out = static_cast<uInt>(declared);
  int result = inflate(&stream, Z_FINISH);
  if (result == Z_BUF_ERROR && stream.avail_out == 0) {
    // The buffer is full: the stream must end here.
    stream.next_out = reinterpret_cast<Bytef*>(&spare);
    stream.avail_out = 1;
    result = inflate(&stream, Z_FINISH);
  }
  const uint64_t produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END || produced != declared) return fail(error, "damaged payload");
  out = std::move(parsed);
  return false;
}

}  // namespace velkora

// The save file container: what surrounds every save payload on disk.
//
//   offset 0  "BOW"
//   offset 3  kind: 'S' a save slot, 'G' saveg.dat, 'X' system.dat
//   offset 4  format number, signed 32-bit little-endian
//   format 1002 and later:
//     offset 8   size of the uncompressed payload (32-bit)
//     offset 12  the payload as one zlib stream
//   formats 1000 and 1001:
//     offset 8   the payload, uncompressed
//
// Files are written as 1002 (zlib level 9, window bits 15, memory level 8,
// default strategy). Any format from 1000 to 1099 is accepted on reading.
//
// A save file is outside input: the declared payload size is believed only
// as far as the file can really hold it (deflate expands at most about
// 1032:1), so a header claiming gigabytes allocates nothing.
#pragma once

#include <cstdint>
#include <string>

namespace velkora {

enum class SaveKind : char { Slot = 'S', Global = 'G', System = 'X' };

inline constexpr int32_t kSaveFormatWritten = 1002;
// Formats before this one have no directory at the end of the payload.
inline constexpr int32_t kSaveFormatTagged = 1001;
// Formats before this one are not compressed.
inline constexpr int32_t kSaveFormatCompressed = 1002;

// The file bytes for a payload: header and payload compressed as format
// 1002, or (format 1000 or 1001) stored uncompressed. Returns true on
// failure (the compressor refused).
bool buildSaveFile(SaveKind kind, const std::string& payload, std::string& out,
                   int32_t format = kSaveFormatWritten);

// What a save file holds.
struct SSaveFileContents {
  SaveKind kind = SaveKind::Slot;
  int32_t format = 0;
  std::string payload;  // uncompressed
};

// Checks the header and unpacks the payload. Returns true when the file is
// not accepted: shorter than 8 bytes, no "BOW", an unknown kind, a format
// outside 1000..1099, or a compressed payload that is damaged or does not
// have the declared size. error (optional) says which.
bool parseSaveFile(const std::string& bytes, SSaveFileContents& out, std::string* error = nullptr);

}  // namespace velkora

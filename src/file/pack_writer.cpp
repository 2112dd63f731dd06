/*
 * Writes a pack archive from source files, returning true with a message in error on failure. Each
 * file is measured first, so the header (a 268-byte table entry per file for version 0, an encoded
 * index block otherwise) can give the offsets of the files stored back to back after it. The files
 * are then copied in 1 MiB chunks, scrambled for versions 4 and 8.
 */
#include "file/pack_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "file/pack_format.h"
#include "platform/fs.h"

namespace velkora {

namespace {

constexpr size_t kVersion0NameBytes = 260;
// Offsets and sizes are u32 in every layout, so no archive byte may lie past this.
constexpr uint64_t kMaxArchiveBytes = 0xFFFFFFFFull;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool fileSize(const std::string& path, uint64_t& size) {
  File f(platform::openFile(path, "rb"));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  long end = std::ftell(f.get());
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

}  // namespace

bool writePackArchive(const std::string& outPath, int version, const std::vector<PackSource>& sources,
                      std::string& error) {
  // 4 and 8 are the scrambled versions among these.
  if (version != 0 && version != 1 && version != 2 && version != 4 && version != 6 && version != 8) {
    error = "unsupported archive version " + std::to_string(version) + " (use 0, 1, 2, 4, 6 or 8)";
    return true;
  }
  std::vector<PackIndexEntry> entries;
  entries.reserve(sources.size());
  for (const PackSource& source : sources) {
    uint64_t size = 0;
    if (!fileSize(source.osPath, size)) {
      error = "cannot read " + source.osPath;
      return true;
    }
    if (size > kMaxArchiveBytes) {
      error = source.osPath + " is larger than an archive can hold";
      return true;
    }
    // Keeps at least one zero byte in the 260-byte name field.
    if (version == 0 && source.name.size() >= kVersion0NameBytes) {
      error = "name too long for a version 0 archive: " + source.osPath;
      return true;
    }
    entries.push_back({source.name, 0, static_cast<uint32_t>(size)});
  }

  // The header's length does not depend on the offset values, so encode
  // once to learn where the data starts, then again with real offsets.
  std::vector<uint8_t> block;
  // Magic "pf" plus version digit, then the u32 count or index size; for example, version 0 with 2
  // entries gives 7 + 2 * 268 = 543, so the first file starts at byte 543.
  uint64_t headerSize = 3 + 4;
  if (version == 0) {
    headerSize += uint64_t(entries.size()) * (kVersion0NameBytes + 8);
  } else {
    headerSize += encodePackIndexBlock(entries, version).size();
  }
  uint64_t offset = headerSize;
  for (PackIndexEntry& e : entries) {
    // Each size was checked against the limit, so this 64-bit sum cannot wrap.
    if (offset + e.size > kMaxArchiveBytes) {
      error = "the files do not fit into one archive (4 GiB at most)";
      return true;
    }
    e.offset = static_cast<uint32_t>(offset);  // version 0 is relative to the archive start, which is 0 here
    offset += e.size;
  }

  std::vector<uint8_t> header{'p', 'f', static_cast<uint8_t>('0' + version)};
  if (version == 0) {
    put32(header, static_cast<uint32_t>(entries.size()));
    for (const PackIndexEntry& e : entries) {
      uint8_t name[kVersion0NameBytes] = {};
      std::memcpy(name, e.name.data(), e.name.size());
      header.insert(header.end(), name, name + kVersion0NameBytes);
      put32(header, e.offset);
      put32(header, e.size);
    }
  } else {
    block = encodePackIndexBlock(entries, version);
    put32(header, static_cast<uint32_t>(block.size()));
    header.insert(header.end(), block.begin(), block.end());
  }

  const bool scrambled = packVersionScrambled(version);
  // The key is the hash of the final block with real offsets, the same bytes the reader hashes.
  const auto key = scrambled ? packScrambleKey(block.data(), block.size()) : std::array<uint8_t, 20>{};

  File out(platform::openFile(outPath, "wb"));
  if (!out) {
    error = "cannot create " + outPath;
    return true;
  }
  if (std::fwrite(header.data(), 1, header.size(), out.get()) != header.size()) {
    error = "cannot write " + outPath;
    return true;
  }
  std::vector<uint8_t> buffer(1 << 20);
  for (size_t i = 0; i < sources.size(); ++i) {
    File in(platform::openFile(sources[i].osPath, "rb"));
    if (!in) {
      error = "cannot read " + sources[i].osPath;
      return true;
    }
    uint64_t position = 0;
    // Copies exactly the size measured earlier; a file that shrank meanwhile hits its end early
    // and fails.
    while (position < entries[i].size) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), entries[i].size - position));
      size_t n = std::fread(buffer.data(), 1, want, in.get());
      if (n == 0) {
        error = sources[i].osPath + " changed while it was being packed";
        return true;
      }
      // position counts from the entry's first byte, as the reader's entry-relative tell does, so
      // the key phase restarts at each entry.
      if (scrambled) packDescramble(buffer.data(), n, position, key);
      if (std::fwrite(buffer.data(), 1, n, out.get()) != n) {
        error = "cannot write " + outPath;
        return true;
      }
      position += n;
    }
  }
  // A failed flush reports buffered writes that never reached the file.
  if (std::fflush(out.get()) != 0) {
    error = "cannot write " + outPath;
    return true;
  }
  return false;
}

}  // namespace velkora

#include "file/pack_format.h"

#include <openssl/evp.h>

#include <algorithm>

namespace velkora {

namespace {

// A bounded little-endian reader over one index block.
class BlockReader {
 public:
  BlockReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint32_t u32() {
    if (size_ - std::min(pos_, size_) < 4) {
      pos_ = size_;
      return 0;
    }
    uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
                 uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }

  std::string str() {
    uint32_t length = u32();
    if (length > remaining()) {
      pos_ = size_;
      return std::string();
    }
    std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return s;
  }

  // Steps over a string without copying it.
  void skipStr() { skip(u32()); }

  void skip(uint64_t count) { pos_ = static_cast<size_t>(std::min<uint64_t>(size_, uint64_t(pos_) + count)); }
  void seek(uint64_t pos) { pos_ = static_cast<size_t>(std::min<uint64_t>(size_, pos)); }
  size_t pos() const { return pos_; }
  size_t remaining() const { return size_ - std::min(pos_, size_); }
  bool exhausted() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::vector<PackIndexEntry> decodeInline(BlockReader& in, int version) {
  std::vector<PackIndexEntry> out;
  uint32_t rootCount = in.u32();
  in.skip(uint64_t(rootCount) * 8);
  uint32_t count = in.u32();
  for (uint32_t i = 0; i < count && !in.exhausted(); ++i) {
    PackIndexEntry e;
    e.name = in.str();
    if (version == 1) {
      e.offset = in.u32();
      e.size = in.u32();
    } else {
      size_t lengthPos = in.pos();
      uint32_t length = in.u32();
      uint32_t tableCount = in.u32();
      in.skip(uint64_t(tableCount) * 8);
      in.skipStr();  // the entry's original path: not used
      e.offset = in.u32();
      e.size = in.u32();
      // The object may carry fields this reader does not know.
      in.seek(uint64_t(lengthPos) + 4 + length);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<PackIndexEntry> decodeTrailer(const uint8_t* data, size_t size) {
  std::vector<PackIndexEntry> out;
  if (size < 4) return out;
  BlockReader in(data, size);
  in.seek(size - 4);
  uint32_t tablePos = in.u32();
  in.seek(tablePos);
  uint32_t scopeCount = in.u32();
  std::vector<uint32_t> starts;
  for (uint32_t i = 0; i < scopeCount && !in.exhausted(); ++i) {
    starts.push_back(in.u32());
    uint32_t fieldCount = in.u32();
    in.skip(uint64_t(fieldCount) * 8);
  }
  std::sort(starts.begin(), starts.end());

  BlockReader body(data, size);
  // Object starts may point backwards, so exhaustion alone does not bound
  // the loop; a real entry needs at least 16 bytes of the block. Backward
  // starts can also make every entry read the same long name again: in a
  // real index each name is stored once, so the names together never exceed
  // the block, and reading stops when they would.
  uint32_t count = std::min<uint32_t>(body.u32(), static_cast<uint32_t>(size / 16));
  size_t nameBytes = 0;
  for (uint32_t i = 0; i < count && !body.exhausted(); ++i) {
    PackIndexEntry e;
    e.name = body.str();
    nameBytes += e.name.size();
    if (nameBytes > size) break;
    // Scope 0 is the root; entry i's object is scope i + 1.
    if (i + 1 < starts.size()) body.seek(starts[i + 1]);
    body.skipStr();  // the entry's original path: not used
    e.offset = body.u32();
    e.size = body.u32();
    out.push_back(std::move(e));
  }
  return out;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putString(std::vector<uint8_t>& out, const std::string& s) {
  put32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

bool packVersionScrambled(int version) { return version == 4 || version == 5 || version == 8 || version == 9; }

bool packVersionValid(int version) { return version >= 0 && version <= 9; }

std::vector<PackIndexEntry> decodePackIndexBlock(const uint8_t* data, size_t size, int version) {
  if (version >= 6 && version <= 9) return decodeTrailer(data, size);
  if (version >= 1 && version <= 5) {
    BlockReader in(data, size);
    return decodeInline(in, version);
  }
  return {};
}

std::vector<uint8_t> encodePackIndexBlock(const std::vector<PackIndexEntry>& entries, int version) {
  std::vector<uint8_t> out;
  if (version >= 1 && version <= 5) {
    put32(out, 0);  // empty root table
    put32(out, static_cast<uint32_t>(entries.size()));
    for (const PackIndexEntry& e : entries) {
      putString(out, e.name);
      if (version == 1) {
        put32(out, e.offset);
        put32(out, e.size);
      } else {
        // length, empty table, empty path, offset, size
        put32(out, 4 + 4 + 4 + 4);
        put32(out, 0);
        putString(out, std::string());
        put32(out, e.offset);
        put32(out, e.size);
      }
    }
  } else if (version >= 6 && version <= 9) {
    std::vector<uint32_t> objectStarts;
    put32(out, static_cast<uint32_t>(entries.size()));
    for (const PackIndexEntry& e : entries) {
      putString(out, e.name);
      objectStarts.push_back(static_cast<uint32_t>(out.size()));
      putString(out, std::string());
      put32(out, e.offset);
      put32(out, e.size);
    }
    uint32_t tablePos = static_cast<uint32_t>(out.size());
    put32(out, static_cast<uint32_t>(objectStarts.size() + 1));
    put32(out, 0);  // root scope
    put32(out, 0);
    for (uint32_t start : objectStarts) {
      put32(out, start);
      put32(out, 0);
    }
    put32(out, tablePos);
  }
  return out;
}

std::array<uint8_t, 20> packScrambleKey(const uint8_t* data, size_t size) {
  std::array<uint8_t, 20> key{};
  unsigned int length = 0;
  EVP_Digest(data, size, key.data(), &length, EVP_sha1(), nullptr);
  return key;
}

void packDescramble(uint8_t* buffer, size_t count, uint64_t position, const std::array<uint8_t, 20>& key) {
  size_t k = static_cast<size_t>(position % 20);
  for (size_t i = 0; i < count; ++i) {
    buffer[i] ^= key[k];
    if (++k == 20) k = 0;
  }
}

}  // namespace velkora

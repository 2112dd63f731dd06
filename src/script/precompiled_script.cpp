#include "script/precompiled_script.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "platform/memory_advice.h"

namespace velkora {

namespace {

constexpr size_t kHeaderSize = 5;
constexpr uint32_t kKindBlock = 0;
constexpr uint32_t kKindLabel = 1;

// Cursor over the data that refuses every read that would pass the end; a
// refused read leaves the cursor where it was.
class CReader {
 public:
  explicit CReader(const std::string& data, size_t pos) : data_(data), pos_(pos) {}

  bool readU32(uint32_t& value) {
    if (data_.size() - pos_ < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    pos_ += 4;
    return true;
  }

  // A length-prefixed string: u32 L, then L bytes and a terminating byte.
  // The text is what a C reader sees: it stops at the first zero.
  bool readString(std::string& text) {
    const size_t start = pos_;
    uint32_t length = 0;
    if (!readU32(length)) return false;
    // 64-bit sum: L + 1 must not wrap for L = 0xFFFFFFFF.
    if (static_cast<uint64_t>(length) + 1 > data_.size() - pos_) {
      pos_ = start;
      return false;
    }
    const char* p = data_.data() + pos_;
    const void* zero = std::memchr(p, 0, length);
    const size_t used = zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : length;
    text.assign(p, used);
    pos_ += static_cast<size_t>(length) + 1;
    return true;
  }

 private:
  const std::string& data_;
  size_t pos_;
};

void appendU32(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>((value >> 16) & 0xFF));
  out.push_back(static_cast<char>((value >> 24) & 0xFF));
}

void appendString(std::string& out, const std::string& text) {
  appendU32(out, static_cast<uint32_t>(text.size()));
  out += text;
  out.push_back('\0');
}

}  // namespace

bool isPrecompiledScript(const std::string& bytes) {
  return bytes.size() >= kHeaderSize && bytes.compare(0, 3, "VSB") == 0 && bytes[4] == '\0';
}

bool readPrecompiledScript(const std::string& bytes, CParsedScript& out) {
  out.clear();
  if (!isPrecompiledScript(bytes)) return true;
  CReader reader(bytes, kHeaderSize);
  uint32_t count = 0;
  if (!reader.readU32(count)) return true;
  // The count only bounds the loop; every record is checked against the
  // bytes present before anything is stored.
  CScriptBlock::Params::Entries entries;  // one block's, reused
  // A block record takes at least 17 bytes, which bounds how many blocks
  // the data can hold whatever its count says.
  constexpr size_t kMinBlockRecord = 17;
  out.blocks.reserve(std::min<size_t>(count, (bytes.size() - kHeaderSize) / kMinBlockRecord));
  platform::adviseHugePages(out.blocks.data(), out.blocks.capacity() * sizeof(CScriptBlock));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    std::string text;
    if (!reader.readU32(kind) || !reader.readString(text)) return true;
    if (kind == kKindLabel) {
      out.labels[text] = static_cast<int32_t>(out.blocks.size());
      continue;
    }
    if (kind != kKindBlock) continue;
    uint32_t line = 0;
    uint32_t paramCount = 0;
    if (!reader.readU32(line) || !reader.readU32(paramCount)) return true;
    entries.clear();
    for (uint32_t p = 0; p < paramCount; ++p) {
      std::string key;
      std::string value;
      if (!reader.readString(key) || !reader.readString(value)) return true;
      entries.emplace_back(std::move(key), std::move(value));
    }
    if (!out.arena) out.arena = std::make_unique<CBlockArena>();
    out.blocks.emplace_back(std::move(text), static_cast<int32_t>(line));
    out.blocks.back().params().assign(entries, false, out.arena.get());  // first value wins
  }
  return false;
}

std::string writePrecompiledScript(const CParsedScript& script) {
  // Byte 3 is not examined by readers; it is written as zero.
  std::string out("VSB\0\0", kHeaderSize);
  appendU32(out, static_cast<uint32_t>(script.blocks.size() + script.labels.size()));

  // Labels grouped by the block they precede; out-of-range ones go last.
  std::multimap<size_t, const std::string*> labelsAt;
  for (const auto& label : script.labels) {
    size_t at = label.second < 0 ? 0 : static_cast<size_t>(label.second);
    if (at > script.blocks.size()) at = script.blocks.size();
    labelsAt.emplace(at, &label.first);
  }
  auto nextLabel = labelsAt.begin();
  auto writeLabelsUpTo = [&](size_t index) {
    for (; nextLabel != labelsAt.end() && nextLabel->first <= index; ++nextLabel) {
      appendU32(out, kKindLabel);
      appendString(out, *nextLabel->second);
    }
  };

  for (size_t i = 0; i < script.blocks.size(); ++i) {
    writeLabelsUpTo(i);
    const CScriptBlock& block = script.blocks[i];
    appendU32(out, kKindBlock);
    appendString(out, block.name());
    appendU32(out, static_cast<uint32_t>(block.line()));
    appendU32(out, static_cast<uint32_t>(block.params().size()));
    for (const auto& param : block.params()) {
      appendString(out, param.first);
      appendString(out, param.second);
    }
  }
  writeLabelsUpTo(script.blocks.size());
  return out;
}

}  // namespace velkora

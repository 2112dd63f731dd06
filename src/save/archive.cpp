/*
 * Writes values into one byte string as little-endian words and reads them back, addressing each
 * value by a field number within its record. The writer appends values and notes each field's
 * offset in the table of the open record; finish appends a directory of all tables and then the
 * directory's own offset. For formats 1001 and above the reader loads that directory and jumps to
 * fields by number; for lower formats it reads values in sequence. Reading is bounded by the
 * payload's size and a work budget, and any damage sets failed_, after which every read fails.
 */
#include "save/archive.h"

#include <algorithm>
#include <cstring>

namespace velkora {

// ---------------------------------------------------------------------------
// Writing

CArchiveWriter::CArchiveWriter(size_t sizeHint) {
  bytes_.reserve(sizeHint);
  // The root table, key 0, collects fields written outside any record; it is closed only by
  // finish.
  open_.push_back(Table{0, {}});
}

void CArchiveWriter::putU32(uint32_t value) {
  char raw[4];
  // Little-endian: 0x11223344 is stored as bytes 44 33 22 11, the order u32At reads back.
  for (int i = 0; i < 4; ++i) raw[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  bytes_.append(raw, 4);
}

void CArchiveWriter::enter(int field) {
  // Field 0 records no entry; it is used for elements that follow one another, such as the strings
  // of a list.
  if (field > 0 && !open_.empty()) {
    open_.back().entries.emplace_back(field, static_cast<uint32_t>(bytes_.size()));
  }
}

void CArchiveWriter::writeBool(int field, bool value) { writeByte(field, value ? 1 : 0); }

void CArchiveWriter::writeByte(int field, uint8_t value) {
  enter(field);
  bytes_ += static_cast<char>(value);
}

void CArchiveWriter::writeInt(int field, int32_t value) { writeUInt(field, static_cast<uint32_t>(value)); }

void CArchiveWriter::writeUInt(int field, uint32_t value) {
  enter(field);
  putU32(value);
}

void CArchiveWriter::writeFloat(int field, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  writeUInt(field, bits);
}

void CArchiveWriter::writeString(int field, const std::string& value) {
  enter(field);
  // A 4-byte length, then the raw bytes, so "abc" takes 7 bytes.
  putU32(static_cast<uint32_t>(value.size()));
  bytes_ += value;
}

void CArchiveWriter::writeStringList(int field, const std::vector<std::string>& values) {
  writeCount(field, values.size());
  for (const std::string& value : values) writeString(0, value);
}

void CArchiveWriter::addEntry(int field, size_t offset) {
  if (field > 0 && !open_.empty()) open_.back().entries.emplace_back(field, static_cast<uint32_t>(offset));
}

void CArchiveWriter::beginRecord(int field) {
  enter(field);
  // The table key is the record's start offset, the same offset just entered for field in the
  // parent; the reader finds the table from that position.
  open_.push_back(Table{static_cast<uint32_t>(bytes_.size()), {}});
}

void CArchiveWriter::endRecord() {
  // The root stays open until finish().
  if (open_.size() < 2) return;
  // A closed table goes to finished_, so child tables precede their parents in the directory.
  finished_.push_back(std::move(open_.back()));
  open_.pop_back();
}

void CArchiveWriter::writeObject(int field, const ISerializable& object) {
  beginRecord(field);
  object.write(*this);
  endRecord();
}

void CArchiveWriter::writeAny(int field, const std::any& value) {
  const ISerializerExtension* extension = value.has_value() ? serializerExtensionFor(value.type()) : nullptr;
  beginRecord(field);
  // The tag is written even without an extension (as 0), so the record always holds kTypeTagField.
  writeInt(kTypeTagField, extension ? extension->typeTag() : 0);
  if (extension) extension->write(*this, value);
  endRecord();
}

// After the values come the table count, then per table its key, entry count and (field, offset)
// pairs, all u32, and last the directory's offset. One root table with one field adds 4 + 8 + 8 +
// 4 = 24 bytes. A second call only returns the bytes, as open_ is then empty.
const std::string& CArchiveWriter::finish() {
  if (open_.empty()) return bytes_;
  while (!open_.empty()) {
    finished_.push_back(std::move(open_.back()));
    open_.pop_back();
  }
  const uint32_t directory = static_cast<uint32_t>(bytes_.size());
  putU32(static_cast<uint32_t>(finished_.size()));
  for (const Table& table : finished_) {
    putU32(table.key);
    putU32(static_cast<uint32_t>(table.entries.size()));
    for (const auto& entry : table.entries) {
      putU32(static_cast<uint32_t>(entry.first));
      putU32(entry.second);
    }
  }
  putU32(directory);
  finished_.clear();
  return bytes_;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Work budget of 16 units per payload byte plus 65536, spent per byte taken and per record
// entered, so reading stays within a bound fixed by the payload's size.
constexpr uint64_t kWorkPerByte = 16;
constexpr uint64_t kWorkSlack = 65536;

// Inverse of putU32: builds the value from the highest byte down.
uint32_t u32At(const char* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
  return value;
}

}  // namespace

CArchiveReader::CArchiveReader(const std::string& payload, int32_t format)
    : bytes_(payload),
      limit_(payload.size()),
      tagged_(format >= 1001),
      workLimit_(static_cast<uint64_t>(payload.size()) * kWorkPerByte + kWorkSlack) {
  if (tagged_) loadDirectory();
  // The root frame uses table key 0; without a loaded directory its table stays null and named
  // fields are not found.
  const std::map<int32_t, uint32_t>* root = nullptr;
  auto it = tables_.find(0);
  if (it != tables_.end()) root = &it->second;
  frames_.push_back(Frame{root, 0});
}

bool CArchiveReader::fail() {
  failed_ = true;
  return false;
}

// Each count is checked against the bytes left before use: with 20 bytes left after the table
// count, at most 2 tables of 8-byte headers can fit.
void CArchiveReader::loadDirectory() {
  const size_t size = bytes_.size();
  if (size < 4) {
    fail();
    return;
  }
  const size_t directory = u32At(bytes_.data() + size - 4);
  // The directory lies between the values and its own offset.
  if (directory > size - 4) {
    fail();
    return;
  }
  const char* at = bytes_.data() + directory;
  size_t left = size - 4 - directory;
  if (left < 4) {
    fail();
    return;
  }
  const uint32_t tables = u32At(at);
  at += 4;
  left -= 4;
  if (tables > left / 8) {
    fail();
    return;
  }
  for (uint32_t t = 0; t < tables; ++t) {
    if (left < 8) {
      fail();
      return;
    }
    const uint32_t key = u32At(at);
    const uint32_t entries = u32At(at + 4);
    at += 8;
    left -= 8;
    // A key is a record's start offset and must lie within the values; each entry needs 8 bytes.
    if (entries > left / 8 || key > directory) {
      fail();
      return;
    }
    std::map<int32_t, uint32_t>& table = tables_[key];
    for (uint32_t e = 0; e < entries; ++e) {
      const int32_t field = static_cast<int32_t>(u32At(at));
      const uint32_t offset = u32At(at + 4);
      at += 8;
      left -= 8;
      // An offset at or past the directory would point into the directory itself.
      if (offset >= directory) {
        fail();
        return;
      }
      table[field] = offset;
    }
  }
  // Values end where the directory starts, so no read can run into it.
  limit_ = directory;
}

// A missing field returns false without setting failed_, so callers keep their defaults. In tagged
// mode field 0 reads at the current position, as list elements follow their count.
bool CArchiveReader::seek(int field) {
  if (failed_) return false;
  if (!tagged_) {
    // Values follow one another; the end of the payload is a missing field,
    // not damage.
    return field == 0 || pos_ < limit_;
  }
  if (field == 0) return true;
  const Frame& frame = frames_.back();
  if (!frame.table) return false;
  auto it = frame.table->find(field);
  if (it == frame.table->end()) return false;
  pos_ = it->second;
  return true;
}

bool CArchiveReader::take(size_t size, const char*& at) {
  // Each take costs its size plus one unit, so empty reads still use budget. frame.end keeps the
  // furthest byte read inside the record for endRecord.
  if (failed_ || pos_ > limit_ || size > limit_ - pos_) return fail();
  work_ += size + 1;
  if (work_ > workLimit_) return fail();
  at = bytes_.data() + pos_;
  pos_ += size;
  Frame& frame = frames_.back();
  frame.end = std::max(frame.end, pos_);
  return true;
}

bool CArchiveReader::readByte(int field, uint8_t& value) {
  const char* at = nullptr;
  if (!seek(field) || !take(1, at)) return false;
  value = static_cast<uint8_t>(*at);
  return true;
}

bool CArchiveReader::readBool(int field, bool& value) {
  uint8_t raw = 0;
  if (!readByte(field, raw)) return false;
  value = raw != 0;
  return true;
}

bool CArchiveReader::readUInt(int field, uint32_t& value) {
  const char* at = nullptr;
  if (!seek(field) || !take(4, at)) return false;
  value = u32At(at);
  return true;
}

bool CArchiveReader::readInt(int field, int32_t& value) {
  uint32_t raw = 0;
  if (!readUInt(field, raw)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}

bool CArchiveReader::readFloat(int field, float& value) {
  uint32_t raw = 0;
  if (!readUInt(field, raw)) return false;
  std::memcpy(&value, &raw, 4);
  return true;
}

bool CArchiveReader::readString(int field, std::string& value) {
  uint32_t length = 0;
  const char* at = nullptr;
  if (!readUInt(field, length) || !take(length, at)) return false;
  value.assign(at, length);
  return true;
}

bool CArchiveReader::readCount(int field, uint32_t& count, size_t minElementBytes) {
  uint32_t raw = 0;
  if (!readUInt(field, raw)) return false;
  // Rejects counts that cannot fit in what remains: with minElementBytes 4 and 100 bytes left, at
  // most 25 elements pass. A minElementBytes of 0 skips the check.
  const size_t left = limit_ - std::min(limit_, pos_);
  if (minElementBytes > 0 && raw > left / minElementBytes) return fail();
  count = raw;
  return true;
}

bool CArchiveReader::readStringList(int field, std::vector<std::string>& values) {
  uint32_t count = 0;
  if (!readCount(field, count, 4)) return false;
  std::vector<std::string> read;
  // The reserve relies on count already being bounded by readCount.
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string value;
    // On failure, values is left unchanged and the partial list is discarded.
    if (!readString(0, value)) return false;
    read.push_back(std::move(value));
  }
  values = std::move(read);
  return true;
}

// In tagged mode the record's table is the one keyed by the position its field pointed to; a
// record without a table reads no named fields. Entering costs one work unit.
bool CArchiveReader::beginRecord(int field) {
  if (!seek(field)) return false;
  if (pos_ > limit_ || ++work_ > workLimit_) return fail();
  const std::map<int32_t, uint32_t>* table = nullptr;
  if (tagged_) {
    auto it = tables_.find(static_cast<uint32_t>(pos_));
    if (it != tables_.end()) table = &it->second;
  }
  frames_.push_back(Frame{table, pos_});
  return true;
}

void CArchiveReader::endRecord() {
  // The root frame is never popped.
  if (frames_.size() < 2) return;
  const size_t end = frames_.back().end;
  frames_.pop_back();
  // The next element of a list starts after everything read inside.
  pos_ = std::max(pos_, end);
  Frame& parent = frames_.back();
  // The parent's end advances too, so an outer record's end lies past its nested records.
  parent.end = std::max(parent.end, pos_);
}

// Fails only for damage or a missing record; fields missing inside it leave the object's defaults.
bool CArchiveReader::readObject(int field, ISerializable& object) {
  if (!beginRecord(field)) return false;
  object.read(*this);
  endRecord();
  return !failed_;
}

bool CArchiveReader::readAny(int field, std::any& value) {
  if (!beginRecord(field)) return false;
  int32_t tag = 0;
  // A missing tag leaves 0. value is replaced only when reading did not fail, and becomes empty
  // when no extension is found for the tag.
  readInt(kTypeTagField, tag);
  std::any read;
  if (const ISerializerExtension* extension = serializerExtensionForTag(tag)) read = extension->read(*this);
  endRecord();
  if (failed_) return false;
  value = std::move(read);
  return true;
}

}  // namespace velkora

// The tagged save archive: a byte stream of values followed by a directory
// that finds each value by its field number, per record.
//
// Values are written in their memory form, little-endian: flags 1 byte,
// integers 4 bytes, strings a 4-byte length and the bytes. Lists and sets
// are a 4-byte count and the elements; maps a count and key, value pairs.
//
// A record is a group of numbered fields. Writing a value under a field
// number (1..) enters (number, offset of the value) into the table of the
// open record; number 0 writes without an entry (list elements, map keys).
// A nested record opened under a number enters (number, start offset) in
// the enclosing table and gets its own table keyed by its start offset;
// element records (number 0) get a table too but no entry. The root record's
// key is 0. Every record writes a value before its first nested record, so
// no two records share a start offset.
//
// finish() appends the directory: the number of tables; per table its key,
// its entry count and the (number, offset) pairs; and last the offset at
// which the directory starts.
//
// Reading a format 1001 or later payload loads that directory; a field is
// looked up in the open record's table, and a missing field leaves the
// destination unchanged. Format 1000 payloads have no directory: values are
// read in the order they were written, and running out reads as missing.
//
// The reader treats the payload as hostile: every offset, length and count
// is checked against the bytes really there before anything is allocated,
// and the first violation makes the reader fail (failed()) so that callers
// can drop everything they read.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace velkora {

class CArchiveWriter;
class CArchiveReader;

// An object that writes and reads its own archive record. write() is
// called inside the record opened for it; read() inside the record found.
class ISerializable {
 public:
  virtual ~ISerializable() = default;
  virtual void write(CArchiveWriter& out) const = 0;
  virtual void read(CArchiveReader& in) = 0;
};

// A writer and reader of values held in a type-erased holder. Each
// extension owns one type tag; the value's record carries it under field 10.
class ISerializerExtension {
 public:
  virtual ~ISerializerExtension() = default;
  virtual int32_t typeTag() const = 0;
  virtual const std::type_info& type() const = 0;
  // Writes the value's fields (the record is open, field 10 written).
  virtual void write(CArchiveWriter& out, const std::any& value) const = 0;
  // Reads the fields into a value of the extension's type.
  virtual std::any read(CArchiveReader& in) const = 0;
};

// Field 10 of a type-erased value's record: its extension's type tag.
inline constexpr int kTypeTagField = 10;

class CArchiveWriter {
 public:
  // sizeHint: bytes reserved up front.
  explicit CArchiveWriter(size_t sizeHint = 0);

  void writeBool(int field, bool value);
  void writeByte(int field, uint8_t value);
  void writeInt(int field, int32_t value);
  void writeUInt(int field, uint32_t value);
  void writeFloat(int field, float value);
  void writeString(int field, const std::string& value);
  // A count of a list, set or map that follows.
  void writeCount(int field, size_t count) { writeUInt(field, static_cast<uint32_t>(count)); }
  void writeStringList(int field, const std::vector<std::string>& values);

  // Enters field at an offset written earlier (a record's alternative
  // entry point).
  void addEntry(int field, size_t offset);

  void beginRecord(int field);
  void endRecord();
  // A nested record under field holding object's own record.
  void writeObject(int field, const ISerializable& object);
  // A type-erased value as an element record: field 10 with its type tag,
  // then its extension's fields. A value no extension knows is written as
  // an empty record of type tag 0.
  void writeAny(int field, const std::any& value);

  // Closes the root record and appends the directory. The archive cannot be
  // written to afterwards.
  const std::string& finish();
  size_t size() const { return bytes_.size(); }

 private:
  struct Table {
    uint32_t key;
    std::vector<std::pair<int32_t, uint32_t>> entries;
  };
  void enter(int field);
  void putU32(uint32_t value);

  std::string bytes_;
  std::vector<Table> open_;
  std::vector<Table> finished_;
};

class CArchiveReader {
 public:
  // format: the container's format number (1000: no directory).
  CArchiveReader(const std::string& payload, int32_t format);

  // True once anything was out of bounds (the directory included); every
  // later read then reports missing.
  bool failed() const { return failed_; }
  // Whether the payload has a directory (format 1001 and later).
  bool tagged() const { return tagged_; }

  // Each returns true when the field was read (false: missing or failed;
  // value unchanged).
  bool readBool(int field, bool& value);
  bool readByte(int field, uint8_t& value);
  bool readInt(int field, int32_t& value);
  bool readUInt(int field, uint32_t& value);
  bool readFloat(int field, float& value);
  bool readString(int field, std::string& value);
  // A count of elements that each take at least minElementBytes: a count
  // that the rest of the payload cannot hold fails the reader.
  bool readCount(int field, uint32_t& count, size_t minElementBytes = 1);
  bool readStringList(int field, std::vector<std::string>& values);

  // Enters the nested record of field (false: missing; then endRecord must
  // not be called).
  bool beginRecord(int field);
  void endRecord();
  // Reads a nested record into object when present.
  bool readObject(int field, ISerializable& object);
  // Reads an element record written by writeAny. Empty when its type tag has
  // no extension.
  bool readAny(int field, std::any& value);

 private:
  struct Frame {
    const std::map<int32_t, uint32_t>* table;  // null: no entries (or format 1000)
    size_t end;                                // furthest byte read inside
  };
  bool seek(int field);
  bool take(size_t size, const char*& at);
  bool fail();
  void loadDirectory();

  const std::string& bytes_;
  size_t limit_;  // values end here (the directory starts)
  size_t pos_ = 0;
  bool tagged_;
  bool failed_ = false;
  // Bytes read plus records entered so far. Offsets may point back, so a
  // hostile directory could make lists read the same bytes again and again:
  // past a few times the payload's size the reader gives up.
  uint64_t work_ = 0;
  uint64_t workLimit_;
  std::map<uint32_t, std::map<int32_t, uint32_t>> tables_;
  std::vector<Frame> frames_;
};

// The registered extensions (the tween description serializer among them).
const ISerializerExtension* serializerExtensionForTag(int32_t tag);
const ISerializerExtension* serializerExtensionFor(const std::type_info& type);

}  // namespace velkora

// CScriptBlock: one unit of a scenario, either a tag with named parameters
// or a run of text ("print" with parameter "data").
//
// Parameter reading rules shared by every tag handler:
//   - an absent parameter reads as the empty string (has() tells presence);
//   - integers use the C library's decimal parse (leading blanks, sign,
//     digits; no digits = 0), clamped to the 32-bit range;
//   - floats use the C library's floating-point parse (no number = 0.0);
//   - a flag is false only when the value is exactly "0" (so an absent
//     parameter reads as true; test presence first where that matters).
// Values are never trimmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velkora {

// Name of the jumps the parser generates for if/elseif/else and loops, and
// of their target-index parameter. Both start with a vertical tab so that no
// scenario can write them.
inline const std::string kGotoTagName = "\vgoto";
inline const std::string kIndexParam = "\vindex";

// Memory for the parameters of the blocks of one parsed script: chunks
// handed out front to back and freed all at once with the arena. Loading a
// long scenario makes hundreds of thousands of small parameter arrays; taking
// them from here instead of one heap allocation each, in chunks that the
// kernel can back with huge pages, is most of what loading costs. Used by one
// thread at a time.
class CBlockArena {
 public:
  CBlockArena() = default;
  CBlockArena(const CBlockArena&) = delete;
  CBlockArena& operator=(const CBlockArena&) = delete;

  // Uninitialised room for count objects of size bytes, aligned for any of
  // them; lasts as long as the arena.
  void* allocate(size_t count, size_t size);

 private:
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  unsigned char* next_ = nullptr;
  size_t left_ = 0;
  size_t chunkSize_ = size_t{64} << 10;  // doubles up to kMaxChunk
};

// A block's parameters: unique keys in ascending bytewise order, in one flat
// array, which belongs either to the object (heap) or to the arena of the
// script the block was parsed into. A copy or a move always gets an array of
// its own, so blocks taken out of a script do not depend on it; only the
// script's own block vector holds arena arrays, and the script frees its
// blocks before its arena. The interface is the part of std::map the engine
// uses; unlike a map's, references and iterators last only until the next
// insertion or erasure, and a key must not be changed through an iterator.
class CBlockParams {
 public:
  using value_type = std::pair<std::string, std::string>;
  using Entries = std::vector<value_type>;  // unsorted lists for assign()
  using iterator = value_type*;
  using const_iterator = const value_type*;

  CBlockParams() noexcept = default;
  // Of equal keys the first stays, as in a map built from the same list.
  CBlockParams(std::initializer_list<value_type> entries);
  // A parameter map built elsewhere (Lua calls, tests).
  CBlockParams(const std::map<std::string, std::string>& entries);  // NOLINT(google-explicit-constructor)
  CBlockParams(const CBlockParams& other);
  // A move takes over a heap array; an arena array is moved element by
  // element into a new heap array (out of memory there ends the program, as
  // a move must not throw).
  CBlockParams(CBlockParams&& other) noexcept;
  CBlockParams& operator=(const CBlockParams& other);
  CBlockParams& operator=(CBlockParams&& other) noexcept;
  ~CBlockParams() { release(); }

  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  iterator find(const std::string& key);
  const_iterator find(const std::string& key) const;
  size_t count(const std::string& key) const { return find(key) != end() ? 1 : 0; }
  // Inserts unless the key is present; the bool tells which happened.
  std::pair<iterator, bool> emplace(std::string key, std::string value);
  std::pair<iterator, bool> insert_or_assign(std::string key, std::string value);
  std::string& operator[](const std::string& key);
  size_t erase(const std::string& key);
  void clear();
  // Room for count parameters without another allocation.
  void reserve(size_t count);

  // Replaces the parameters with the pairs in entries, which may come in any
  // order and repeat keys: of equal keys the last stays when lastWins, else
  // the first. The pairs are moved out and entries is left empty with its
  // capacity, so one scratch list can serve many blocks. The array has room
  // for spare more parameters; it comes from arena when one is given (which
  // must then outlive this object), else from the heap. O(n log n), also for
  // hostile lists.
  void assign(Entries& entries, bool lastWins, CBlockArena* arena = nullptr, size_t spare = 0);

  bool operator==(const CBlockParams& other) const;
  bool operator!=(const CBlockParams& other) const { return !(*this == other); }

 private:
  static constexpr uint32_t kBorrowed = 0x80000000u;  // flag in capacity_

  size_t capacity() const { return capacity_ & ~kBorrowed; }
  iterator lowerBound(const std::string& key);
  iterator insertAt(iterator at, std::string&& key, std::string&& value);
  void moveTo(size_t capacity);  // to a heap array; requires capacity >= size_
  void release() noexcept;

  value_type* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;  // of data_; kBorrowed set when the arena owns it
};

class CScriptBlock {
 public:
  using Params = CBlockParams;

  CScriptBlock() = default;
  CScriptBlock(std::string name, int32_t line) : name_(std::move(name)), line_(line) {}
  CScriptBlock(std::string name, Params params, int32_t line)
      : name_(std::move(name)), params_(std::move(params)), line_(line) {}

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // Parameters in ascending bytewise key order.
  const Params& params() const { return params_; }
  Params& params() { return params_; }

  bool has(const std::string& key) const { return params_.count(key) != 0; }
  const std::string& get(const std::string& key) const;
  int32_t getInt(const std::string& key) const;
  double getFloat(const std::string& key) const;
  bool getBool(const std::string& key) const;
  void set(const std::string& key, std::string value) { params_.insert_or_assign(key, std::move(value)); }
  void erase(const std::string& key) { params_.erase(key); }

  // 1-based source line; 0 for generated jumps; negative for blocks that came
  // from another file (originFile() then names it).
  int32_t line() const { return line_; }
  void setLine(int32_t line) { line_ = line; }
  const std::string& originFile() const { return originFile_; }
  void setOriginFile(std::string file) { originFile_ = std::move(file); }

  bool operator==(const CScriptBlock& other) const {
    return name_ == other.name_ && params_ == other.params_ && line_ == other.line_;
  }
  bool operator!=(const CScriptBlock& other) const { return !(*this == other); }

 private:
  std::string name_;
  Params params_;
  std::string originFile_;  // not serialised
  int32_t line_ = 0;
};

// The C library's integer and floating-point reading of a parameter text.
int32_t parseInt(const std::string& text);
double parseFloat(const std::string& text);

}  // namespace velkora

/*
 * Each block gets a sorted flat parameter array, plus the readers that tag handlers call on it.
 * CBlockArena hands out aligned slices of growing chunks and never frees them one by one.
 * CBlockParams marks an arena slice with the top bit of capacity_, so release() and moveTo() never
 * delete it. Lookups are binary searches over keys that insertAt(), erase() and assign() keep in
 * ascending order.
 */
#include "script/script_block.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "platform/memory_advice.h"

namespace velkora {

namespace {
// get() returns a reference to this namespace-scope string for absent keys, so that reference
// outlives the call.
const std::string kEmpty;

bool keyLess(const CBlockParams::value_type& entry, const std::string& key) { return entry.first < key; }

// Lists this short are the usual case; sorting them by insertion needs no
// memory (std::stable_sort asks for some on every call).
constexpr size_t kInsertionSortMax = 16;
}  // namespace

// ---------------------------------------------------------------------------
// CBlockArena

void* CBlockArena::allocate(size_t count, size_t size) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  constexpr size_t kMaxChunk = size_t{8} << 20;
  if (count > (SIZE_MAX - kAlign) / size) throw std::bad_alloc();
  // Rounds up so the next slice starts aligned too: 3 objects of 40 bytes with a 16-byte alignment
  // take 128 bytes.
  const size_t bytes = (count * size + kAlign - 1) & ~(kAlign - 1);
  // What is left of the old chunk is abandoned, not reused; a request larger than chunkSize_ gets
  // a chunk of exactly its size.
  if (bytes > left_) {
    const size_t chunk = std::max(bytes, chunkSize_);
    chunks_.emplace_back(new unsigned char[chunk]);
    next_ = chunks_.back().get();
    left_ = chunk;
    platform::adviseHugePages(next_, chunk);
    // From 64 KiB the size doubles on each new chunk, so chunks from the eighth on are 8 MiB.
    if (chunkSize_ < kMaxChunk) chunkSize_ *= 2;
  }
  void* at = next_;
  next_ += bytes;
  left_ -= bytes;
  return at;
}

// ---------------------------------------------------------------------------
// CBlockParams

CBlockParams::CBlockParams(std::initializer_list<value_type> entries) {
  Entries list(entries);
  assign(list, false);
}

CBlockParams::CBlockParams(const std::map<std::string, std::string>& entries) {
  reserve(entries.size());
  // Already in order and unique: each goes at the end.
  for (const auto& entry : entries) insertAt(end(), std::string(entry.first), std::string(entry.second));
}

// Assigning into the empty default members only appends, so a non-empty copy lands in a heap array
// from reserve().
CBlockParams::CBlockParams(const CBlockParams& other) { *this = other; }

CBlockParams::CBlockParams(CBlockParams&& other) noexcept { *this = std::move(other); }

CBlockParams& CBlockParams::operator=(const CBlockParams& other) {
  if (this == &other) return *this;
  // Entries already here are assigned over, so their strings keep their
  // buffers: the state machine copies every block it runs into storage it
  // reuses, and a copy should cost no allocation once the storage has been
  // through a block of that shape.
  const uint32_t common = std::min(size_, other.size_);
  for (uint32_t i = 0; i < common; ++i) {
    data_[i].first = other.data_[i].first;
    data_[i].second = other.data_[i].second;
  }
  if (other.size_ <= size_) {
    for (uint32_t i = other.size_; i < size_; ++i) data_[i].~value_type();
    size_ = other.size_;
    return *this;
  }
  // When this array is an arena slice, moveTo() leaves it in place rather than freeing it.
  reserve(other.size_);
  for (uint32_t i = common; i < other.size_; ++i) {
    new (data_ + i) value_type(other.data_[i]);
    // size_ follows each construction, so if a string copy throws, only the entries already built
    // are destroyed later.
    size_ = i + 1;
  }
  return *this;
}

CBlockParams& CBlockParams::operator=(CBlockParams&& other) noexcept {
  if (this == &other) return *this;
  // After release() the array is empty, so moveTo() below makes a heap array of exactly other's
  // count.
  release();
  if (other.capacity_ & kBorrowed) {
    // The arena's array stays with the arena.
    moveTo(other.size_);
    for (uint32_t i = 0; i < other.size_; ++i) new (data_ + i) value_type(std::move(other.data_[i]));
    size_ = other.size_;
    other.clear();
    return *this;
  }
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
  return *this;
}

void CBlockParams::release() noexcept {
  clear();
  // An arena slice is left for the arena to free along with its chunks.
  if (!(capacity_ & kBorrowed)) ::operator delete(data_);
  data_ = nullptr;
  capacity_ = 0;
}

void CBlockParams::clear() {
  for (uint32_t i = 0; i < size_; ++i) data_[i].~value_type();
  size_ = 0;
}

void CBlockParams::moveTo(size_t capacity) {
  // The top bit of capacity_ is the borrowed flag, so capacities of 2^31 and up cannot be stored.
  if (capacity >= kBorrowed) throw std::length_error("too many block parameters");
  value_type* moved = capacity ? static_cast<value_type*>(::operator new(capacity * sizeof(value_type))) : nullptr;
  for (uint32_t i = 0; i < size_; ++i) {
    new (moved + i) value_type(std::move(data_[i]));
    data_[i].~value_type();
  }
  if (!(capacity_ & kBorrowed)) ::operator delete(data_);
  data_ = moved;
  capacity_ = static_cast<uint32_t>(capacity);
}

void CBlockParams::reserve(size_t count) {
  if (count > capacity()) moveTo(count);
}

CBlockParams::iterator CBlockParams::insertAt(iterator at, std::string&& key, std::string&& value) {
  // The index is taken first because moveTo() would leave at pointing into the freed array.
  const size_t index = static_cast<size_t>(at - data_);
  if (size_ == capacity()) moveTo(std::max<size_t>(2 * size_t{size_}, 1));
  if (index == size_) {
    new (data_ + size_) value_type(std::move(key), std::move(value));
  } else {
    // The last pair moves into the new slot, the rest shift right, and the new pair fills the
    // hole: b at index 1 of [a, c, d] gives [a, b, c, d].
    new (data_ + size_) value_type(std::move(data_[size_ - 1]));
    for (size_t i = size_ - 1; i > index; --i) data_[i] = std::move(data_[i - 1]);
    data_[index].first = std::move(key);
    data_[index].second = std::move(value);
  }
  ++size_;
  return data_ + index;
}

CBlockParams::iterator CBlockParams::lowerBound(const std::string& key) {
  return std::lower_bound(begin(), end(), key, keyLess);
}

CBlockParams::iterator CBlockParams::find(const std::string& key) {
  const auto it = lowerBound(key);
  return it != end() && it->first == key ? it : end();
}

CBlockParams::const_iterator CBlockParams::find(const std::string& key) const {
  return const_cast<CBlockParams*>(this)->find(key);
}

std::pair<CBlockParams::iterator, bool> CBlockParams::emplace(std::string key, std::string value) {
  const auto it = lowerBound(key);
  // An existing key keeps its old value; the value passed in is dropped.
  if (it != end() && it->first == key) return {it, false};
  return {insertAt(it, std::move(key), std::move(value)), true};
}

std::pair<CBlockParams::iterator, bool> CBlockParams::insert_or_assign(std::string key, std::string value) {
  const auto it = lowerBound(key);
  if (it != end() && it->first == key) {
    it->second = std::move(value);
    return {it, false};
  }
  return {insertAt(it, std::move(key), std::move(value)), true};
}

// Reading an absent key through operator[] inserts it with an empty value.
std::string& CBlockParams::operator[](const std::string& key) { return emplace(key, std::string()).first->second; }

size_t CBlockParams::erase(const std::string& key) {
  const auto it = find(key);
  if (it == end()) return 0;
  std::move(it + 1, end(), it);
  data_[size_ - 1].~value_type();
  --size_;
  return 1;
}

bool CBlockParams::operator==(const CBlockParams& other) const {
  // Both arrays are sorted with unique keys, so equal parameter sets compare equal whatever their
  // insertion order.
  return size_ == other.size_ && std::equal(begin(), end(), other.begin());
}

void CBlockParams::assign(Entries& entries, bool lastWins, CBlockArena* arena, size_t spare) {
  const size_t count = entries.size();
  if (count >= kBorrowed || spare >= kBorrowed) throw std::length_error("too many block parameters");
  // The entries' order by key as indexes, stable, so that equal keys stay
  // in list order: the pairs themselves are moved once, into place.
  uint32_t shortOrder[kInsertionSortMax];
  std::vector<uint32_t> longOrder;
  uint32_t* order = shortOrder;
  if (count <= kInsertionSortMax) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t j = i;
      // Strict less-than leaves equal keys in list order, which makes this insertion sort stable.
      while (j > 0 && entries[i].first < entries[order[j - 1]].first) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = i;
    }
  } else {
    longOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i) longOrder[i] = i;
    std::stable_sort(longOrder.begin(), longOrder.end(),
                     [&](uint32_t a, uint32_t b) { return entries[a].first < entries[b].first; });
    order = longOrder.data();
  }
  size_t unique = 0;
  for (size_t i = 0; i < count; ++i) unique += i == 0 || entries[order[i]].first != entries[order[i - 1]].first;
  // The old array is released only now, after the order is known; the pairs to store are all still
  // in entries.
  release();
  const size_t room = unique + spare;
  if (room >= kBorrowed) throw std::length_error("too many block parameters");
  // With room zero nothing is allocated: reserve(0) leaves data_ null.
  if (arena && room != 0) {
    data_ = static_cast<value_type*>(arena->allocate(room, sizeof(value_type)));
    capacity_ = static_cast<uint32_t>(room) | kBorrowed;
  } else {
    reserve(room);
  }
  for (size_t i = 0; i < count;) {
    size_t last = i + 1;
    while (last < count && entries[order[last]].first == entries[order[i]].first) ++last;
    value_type& kept = entries[order[lastWins ? last - 1 : i]];
    new (data_ + size_) value_type(std::move(kept.first), std::move(kept.second));
    ++size_;
    i = last;
  }
  entries.clear();
}

// ---------------------------------------------------------------------------
// CScriptBlock

const std::string& CScriptBlock::get(const std::string& key) const {
  auto it = params_.find(key);
  return it == params_.end() ? kEmpty : it->second;
}

int32_t CScriptBlock::getInt(const std::string& key) const { return parseInt(get(key)); }

double CScriptBlock::getFloat(const std::string& key) const { return parseFloat(get(key)); }

// Any text but exactly "0" is true, including an absent key's empty string and "00".
bool CScriptBlock::getBool(const std::string& key) const { return get(key) != "0"; }

int32_t parseInt(const std::string& text) {
  // strtol clamps to the range of long; scripts were written against a
  // 32-bit long, so clamp to that range too.
  long value = std::strtol(text.c_str(), nullptr, 10);
  // For example "  -12px" reads as -12, "abc" as 0, and "99999999999" as INT32_MAX, whether long
  // is 32 or 64 bits.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// This is not clamped; the decimal point is the one of the current C locale.
double parseFloat(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace velkora

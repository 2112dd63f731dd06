// Byte layout of pack archive index blocks, decoding and encoding.
//
// An archive is "pf" + a version digit, then either (version 0) a table of
// fixed 268-byte entries or (versions 1-9) a u32 index size and an index
// block. Index blocks use one of the serializer's two general encodings:
//   - inline layout (versions 1-5): a skipped root table, the entry count,
//     then name + value per entry, values either (offset, size) pairs
//     (version 1) or length-prefixed objects (2-5);
//   - trailer layout (versions 6-9): the body (count, name, object ...)
//     followed by a scope table whose position is the block's last u32;
//     each entry's object starts at the next scope's start.
// Versions 4, 5, 8 and 9 scramble entry bytes with the SHA-1 of the index
// block. All integers are little-endian u32.
//
// Decoding never reads outside the block: a number that would run past the
// end reads as 0 and a string as empty, and decoding stops once the block is
// exhausted, so hostile counts cannot make it loop or allocate.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velkora {

struct PackIndexEntry {
  std::string name;  // exact bytes, "\" separators
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Versions whose entry bytes are scrambled (4, 5, 8, 9).
bool packVersionScrambled(int version);
// Versions 0-9 are readable; anything else is not an archive.
bool packVersionValid(int version);

// Decodes an index block of a version 1-9 archive.
std::vector<PackIndexEntry> decodePackIndexBlock(const uint8_t* data, size_t size, int version);

// Encodes an index block for versions 1-9 (the inverse of the decoder: the
// writer side of velkora-pack). The object's path string is written empty.
std::vector<uint8_t> encodePackIndexBlock(const std::vector<PackIndexEntry>& entries, int version);

// SHA-1 of an index block: the descrambling key of scrambled versions.
std::array<uint8_t, 20> packScrambleKey(const uint8_t* data, size_t size);

// XORs count bytes with the key, byte i with key[(position + i) mod 20].
// Scrambling and descrambling are the same operation.
void packDescramble(uint8_t* buffer, size_t count, uint64_t position, const std::array<uint8_t, 20>& key);

}  // namespace velkora

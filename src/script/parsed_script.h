// CParsedScript: one scenario file as the engine executes it, and the single
// entry point that turns a file's bytes into one.
//
//   std::string bytes;                        // the whole file, as read
//   CParsedScript script;
//   parseScriptData(bytes, engineCharset(), tagIni, script);
//   for (const auto& w : script.warnings) log(1, "%s%s", file, w);
//
// parseScriptData() recognises precompiled data (see precompiled_script.h)
// and otherwise parses the bytes as scenario text with CVelkoraParser.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/script_block.h"

namespace velkora {

class CIni;

struct CParsedScript {
  // Holds the parameter arrays of the parsed blocks (null until a parser or
  // reader makes one). Declared before blocks: destroyed after them.
  std::unique_ptr<CBlockArena> arena;
  // Index = position in the file; "\vindex" parameters and label values are
  // indexes into this vector. Copying or moving single blocks out is safe;
  // moving the vector itself into another script's is not (its blocks may
  // use this script's arena).
  std::vector<CScriptBlock> blocks;
  // Label name (bytes, case-sensitive) -> index of the first block after the
  // label (blocks.size() for a label at the very end).
  std::map<std::string, int32_t> labels;
  // "(" + line + "): " + message, in the charset the text was parsed with.
  std::vector<std::string> warnings;

  CParsedScript() = default;
  CParsedScript(CParsedScript&&) = default;
  // A copy's blocks get arrays of their own.
  CParsedScript(const CParsedScript& other) : blocks(other.blocks), labels(other.labels), warnings(other.warnings) {}
  CParsedScript& operator=(const CParsedScript& other) {
    if (this != &other) *this = CParsedScript(other);
    return *this;
  }
  // The old blocks go before the old arena.
  CParsedScript& operator=(CParsedScript&& other) noexcept {
    blocks = std::move(other.blocks);
    labels = std::move(other.labels);
    warnings = std::move(other.warnings);
    arena = std::move(other.arena);
    other.blocks.clear();
    return *this;
  }

  void clear() {
    blocks.clear();
    labels.clear();
    warnings.clear();
    arena.reset();
  }
};

// Replaces out with the script held in bytes. charset is the engine charset
// (kCharset* of encoding/charset.h) used for multi-byte scanning and for the
// warning texts; tagIni is the "tag.ini" table, or null when the game has
// none. Text never fails (problems become warnings). Returns true only when
// the bytes were precompiled and ended inside a record: out then holds every
// complete record before that point.
bool parseScriptData(const std::string& bytes, int charset, const CIni* tagIni,
                     CParsedScript& out);

}  // namespace velkora

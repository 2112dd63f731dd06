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
#include <string>
#include <vector>

#include "script/script_block.h"

namespace velkora {

class CIni;

struct CParsedScript {
  // Index = position in the file; "\vindex" parameters and label values are
  // indexes into this vector.
  std::vector<CScriptBlock> blocks;
  // Label name (bytes, case-sensitive) -> index of the first block after the
  // label (blocks.size() for a label at the very end).
  std::map<std::string, int32_t> labels;
  // "(" + line + "): " + message, in the charset the text was parsed with.
  std::vector<std::string> warnings;

  void clear() {
    blocks.clear();
    labels.clear();
    warnings.clear();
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

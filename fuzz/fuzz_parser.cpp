// Fuzz target for the scenario loader: scenario text in every charset, with
// and without a tag.ini table, and precompiled data.
//
// Input: byte 0 chooses the mode (bits 0-1 charset, bit 2 tag.ini present,
// bit 3 force the precompiled path by prefixing a header); the rest is the
// file. Besides surviving, every result must survive a precompiled round
// trip unchanged and every "\vindex" must point into the script.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ini.h"
#include "encoding/charset.h"
#include "script/parsed_script.h"
#include "script/precompiled_script.h"

namespace {

const velkora::CIni& tagIni() {
  static const velkora::CIni ini = [] {
    velkora::CIni table;
    table.parse("[bg]\n0=file\n1=time\n[chara]\n0=name\n1=face\n2=pos\n[a]\n0=\n", false);
    return table;
  }();
  return ini;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode & 8) bytes.insert(0, std::string("VSB\0\0", 5));
  static const int kCharsets[] = {kCharsetShiftJis, kCharsetEucJp, kCharsetUtf8, kCharsetShiftJis};

  CParsedScript script;
  parseScriptData(bytes, kCharsets[mode & 3], (mode & 4) ? &tagIni() : nullptr, script);

  for (const auto& block : script.blocks) {
    if (!block.has(kIndexParam)) continue;
    const std::string& index = block.get(kIndexParam);
    check(!index.empty() && index.size() <= 10 && std::strtoull(index.c_str(), nullptr, 10) <=
                                                       script.blocks.size());
  }
  for (const auto& label : script.labels) {
    check(label.second >= 0 && static_cast<size_t>(label.second) <= script.blocks.size());
  }

  CParsedScript back;
  check(!readPrecompiledScript(writePrecompiledScript(script), back));
  check(back.blocks == script.blocks && back.labels == script.labels);
  return 0;
}

// Fuzzes the var tag's string, list, encoding and date operations, and the
// date pattern of file_update_time, on a fresh variable store per input.
//
// Input: byte 0 chooses the charset (bits 0-1); then blocks separated by
// byte 0x02, each a system word index (its first byte) followed by
// alternating keys and values separated by byte 0x01. The blocks run in
// order, so one block's results (an exploded list, say) feed the next.
// Operations that reach outside the store (files, fonts, the clock, the
// window) are not among the words.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "script/script_block.h"
#include "variables/random_generator.h"
#include "variables/string_functions.h"
#include "variables/tag_text.h"
#include "variables/var_tag.h"
#include "variables/velkora_variables.h"

namespace {

using namespace velkora;

class CQuietHost : public IVarTagHost {
 public:
  void tagMessage(const CScriptBlock&, const std::string&) override {}
  bool isFullscreen() override { return false; }
  bool isMinimized() override { return false; }
  bool queryEngineState(const std::string&, const CScriptBlock&) override { return false; }
};

const char* const kSystems[] = {
    "",        "var_exist",        "delete",          "array",      "random",     "length",
    "find",    "substr",           "implode",         "explode",    "convert_encoding", "to_sjis",
    "url_encode", "url_decode",    "base64_encode",   "hmac_sha1_base64", "date", "os",
    "platform", "get_exe_parameter",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int kCharsets[] = {kCharsetShiftJis, kCharsetEucJp, kCharsetUtf8, kCharsetShiftJis};
  const int charset = kCharsets[data[0] & 3];
  const int previous = engineCharset();
  setEngineCharset(charset);

  CVelkoraVariables variables(charset);
  CRandomGenerator random(12345u);
  CQuietHost host;
  CVarTag tag(variables, random, host);

  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  int blocks = 0;
  for (const std::string& text : splitList(rest, "\x02", "", kCharsetUtf8)) {
    if (text.empty() || ++blocks > 16) continue;
    CScriptBlock block("var", 1);
    const size_t systems = sizeof kSystems / sizeof kSystems[0];
    const char* system = kSystems[static_cast<uint8_t>(text[0]) % systems];
    std::vector<std::string> fields = splitList(text.substr(1), "\x01", "", kCharsetUtf8);
    for (size_t i = 0; i + 1 < fields.size(); i += 2) block.set(fields[i], fields[i + 1]);
    if (*system) block.set("system", system);
    tag.run(block);
    if (block.has("format")) {
      std::tm time{};
      time.tm_year = 124;
      time.tm_mon = 2;
      time.tm_mday = 5;
      formatDateTime(block.get("format"), time, charset);
    }
  }
  setEngineCharset(previous);
  return 0;
}

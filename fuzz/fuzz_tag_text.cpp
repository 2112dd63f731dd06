// Fuzzes the tag text form and the list splitter with "$" expansion, the
// way the `tag` tag replays a text: variables are set, the data is split at
// "," with "\" escapes, the block built from the items has its "$"
// references expanded, and its tag text is written and split again. The
// splitter also runs with delimiters and escapes taken from the input.
//
// Input: byte 0 chooses the charset (bits 0-1); the rest is split at the
// first zero byte into variable lines ("name=value" per line) and the tag
// data; the data's first two bytes also serve as a delimiter and escape.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "script/script_block.h"
#include "variables/tag_text.h"
#include "variables/velkora_variables.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Every item is a piece of the text with escapes removed: together they
// never hold more bytes than the text.
void checkSplit(const std::vector<std::string>& items, const std::string& text) {
  check(!items.empty());
  size_t bytes = 0;
  for (const std::string& item : items) bytes += item.size();
  check(bytes <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkora;
  if (size == 0) return 0;
  static const int kCharsets[] = {kCharsetShiftJis, kCharsetEucJp, kCharsetUtf8, kCharsetShiftJis};
  const int charset = kCharsets[data[0] & 3];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t zero = rest.find('\0');
  const std::string lines = zero == std::string::npos ? std::string() : rest.substr(0, zero);
  const std::string text = zero == std::string::npos ? rest : rest.substr(zero + 1);

  CVelkoraVariables variables(charset);
  for (const std::string& line : splitList(lines, "\n", "", charset)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) variables.setString(line.substr(0, equals), line.substr(equals + 1));
  }

  std::vector<std::string> items = splitList(text, ",", "\\", charset);
  checkSplit(items, text);
  if (items.size() % 2 == 1) {
    CScriptBlock block(items[0], 1);
    for (size_t i = 1; i + 1 < items.size(); i += 2) block.set(items[i], items[i + 1]);
    expandVariableReferences(block, variables);
    const std::string again = blockToTagText(block);
    checkSplit(splitList(again, ",", "\\", charset), again);
  }

  const std::string delimiter = text.substr(0, 1);
  const std::string escape = text.size() > 1 ? text.substr(1, 1) : std::string();
  checkSplit(splitList(text, delimiter, escape, charset), text);
  checkSplit(splitList(text, text.substr(0, 3), "", charset), text);
  return 0;
}

#include "variables/tag_text.h"

#include "encoding/charset.h"

namespace velkora {

void expandVariableReferences(CScriptBlock& block, const CVariables& variables) {
  for (auto& param : block.params()) {
    std::string& value = param.second;
    size_t dollars = 0;
    while (dollars < value.size() && value[dollars] == '$') ++dollars;
    if (dollars == 0) continue;
    // In place: the value's own storage takes each name's value in turn.
    value.erase(0, dollars);
    for (size_t i = 0; i < dollars; ++i) {
      if (const CVariant* found = variables.find(value)) {
        value = found->asString();
      } else {
        value.clear();
      }
    }
  }
}

std::string blockToTagText(const CScriptBlock& block) {
  std::string out = block.name();
  for (const auto& [key, value] : block.params()) {
    out += ',';
    out += key;
    out += ',';
    // "," never occurs as a trail byte in the engine charsets, so a plain
    // byte scan cannot split a character.
    for (char c : value) {
      if (c == ',') out += '\\';
      out += c;
    }
  }
  return out;
}

std::vector<std::string> splitList(const std::string& text, const std::string& delimiter,
                                   const std::string& escape, int charset) {
  std::vector<std::string> items(1);
  const size_t size = text.size();
  size_t runStart = std::string::npos;  // start of the pending run of literal bytes
  auto flushRun = [&](size_t end) {
    if (runStart != std::string::npos) {
      items.back().append(text, runStart, end - runStart);
      runStart = std::string::npos;
    }
  };

  // A delimiter that runs past the end of the text counts as found there.
  auto delimiterAt = [&](size_t pos) {
    if (delimiter.empty()) return false;
    for (size_t k = 0; k < delimiter.size(); ++k) {
      if (pos + k >= size) return true;
      if (text[pos + k] != delimiter[k]) return false;
    }
    return true;
  };

  size_t pos = 0;
  while (pos < size) {
    const char c = text[pos];
    if (escape.find(c) != std::string::npos) {
      flushRun(pos);
      const size_t next = pos + 1;
      if (next >= size) break;  // a trailing escape escapes nothing
      if (text[next] == '\n') {
        pos = next;
        continue;
      }
      // The whole escaped character is literal: stepping by one byte could
      // read a Shift_JIS trail byte 0x5C as another escape.
      runStart = next;
      pos = next + charLength(text.data() + next, size - next, charset);
      continue;
    }
    if (delimiterAt(pos)) {
      flushRun(pos);
      items.emplace_back();
      pos += delimiter.size();
      continue;
    }
    if (runStart == std::string::npos) runStart = pos;
    pos += charLength(text.data() + pos, size - pos, charset);
  }
  flushRun(size);
  return items;
}

}  // namespace velkora

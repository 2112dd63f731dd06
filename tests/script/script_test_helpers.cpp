/*
 * Turns parse results into one-line strings and runs a whole parse from text, so parser tests can
 * compare results with string literals. Each name, key and value passes through visible, and a
 * separator is added only once something has been written. parseText builds a tag.ini only when
 * text for it is given and passes the parser its address, or null.
 */
#include "script_test_helpers.h"

#include "script/script_parser.h"

namespace velkora::test {

namespace {

std::string visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\v') {
      out += '^';
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string describeBlock(const CScriptBlock& block) {
  std::string out = std::to_string(block.line()) + ":" + visible(block.name());
  // A block without parameters ends at its name, with no empty parentheses.
  if (block.params().empty()) return out;
  out += '(';
  bool first = true;
  for (const auto& param : block.params()) {
    if (!first) out += ',';
    first = false;
    out += visible(param.first) + "=" + visible(param.second);
  }
  return out + ')';
}

std::string describeBlocks(const CParsedScript& script) {
  std::string out;
  for (const auto& block : script.blocks) {
    if (!out.empty()) out += " | ";
    out += describeBlock(block);
  }
  return out;
}

std::string describeLabels(const CParsedScript& script) {
  std::string out;
  for (const auto& label : script.labels) {
    if (!out.empty()) out += ' ';
    out += label.first + "=" + std::to_string(label.second);
  }
  return out;
}

CParsedScript parseText(const std::string& text, int charset, const char* tagIni) {
  CIni ini;
  if (tagIni) ini.parse(tagIni, charset == kCharsetUtf8);
  CVelkoraParser parser(tagIni ? &ini : nullptr);
  parser.setCharset(charset);
  parser.setText(text);
  parser.parseAll();
  return parser.takeResult();
}

}  // namespace velkora::test

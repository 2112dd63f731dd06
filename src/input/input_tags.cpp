#include "input/input_tags.h"

namespace velkora {

void runKeyConfigTag(CKeyConfig& config, const CScriptBlock& block, const InputTagReport& report) {
  if (!block.has("role")) {
    if (report) report("roleパラメータが必要です。");
    return;
  }
  int32_t role = block.getInt("role");
  config.clearRole(role);
  if (!block.has("keys")) return;
  const std::string& keys = block.get("keys");
  size_t start = 0;
  while (start <= keys.size()) {
    size_t comma = keys.find(',', start);
    if (comma == std::string::npos) comma = keys.size();
    // An item without a digit ("keys=", "1,,13", a trailing comma) names no
    // key; read as a number it would bind code 0.
    std::string item = keys.substr(start, comma - start);
    if (item.find_first_of("0123456789") != std::string::npos) config.addKey(role, parseInt(item));
    start = comma + 1;
  }
}

void runMouseTag(const CScriptBlock& block, CInput& input, CMouseCursor& cursor, int64_t now) {
  if (block.has("left") && block.has("top")) {
    input.moveCursorTo(block.getFloat("left"), block.getFloat("top"));
  }
  if (block.has("hide")) cursor.setHidden(block.getBool("hide"));
  if (block.has("autohide")) cursor.setAutoHide(block.getInt("autohide"), now);
}

}  // namespace velkora

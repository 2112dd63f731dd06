#include "script/script_block.h"

#include <climits>
#include <cstdlib>

namespace velkora {

namespace {
const std::string kEmpty;
}  // namespace

const std::string& CScriptBlock::get(const std::string& key) const {
  auto it = params_.find(key);
  return it == params_.end() ? kEmpty : it->second;
}

int32_t CScriptBlock::getInt(const std::string& key) const { return parseInt(get(key)); }

double CScriptBlock::getFloat(const std::string& key) const { return parseFloat(get(key)); }

bool CScriptBlock::getBool(const std::string& key) const { return get(key) != "0"; }

int32_t parseInt(const std::string& text) {
  // strtol clamps to the range of long; scripts were written against a
  // 32-bit long, so clamp to that range too.
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double parseFloat(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace velkora

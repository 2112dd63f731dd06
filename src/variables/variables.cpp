/*
 * Holds named variants in an unordered map. Reads treat absent names as 0 or empty. Erasing is
 * split in two: eraseByRule chooses exact, prefix or whole-map removal, and eraseWhere does the
 * removing and reports each removed name to a callback.
 */
#include "variables/variables.h"

namespace velkora {

const CVariant* CVariables::find(const std::string& name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

int32_t CVariables::asInteger(const std::string& name) const {
  const CVariant* v = find(name);
  return v ? v->asInteger() : 0;
}

std::string CVariables::asString(const std::string& name) const {
  const CVariant* v = find(name);
  return v ? v->asString() : std::string();
}

// operator[] first inserts a default variant (an empty string) for a new name, which the set call
// then overwrites.
void CVariables::setInteger(const std::string& name, int32_t value) { map_[name].setInteger(value); }

void CVariables::setString(const std::string& name, std::string value) {
  map_[name].setString(std::move(value));
}

void CVariables::erase(const std::string& name) { eraseByRule(name, nullptr); }

void CVariables::eraseByRule(const std::string& name,
                             const std::function<void(const std::string&)>& erased) {
  if (name.empty()) {
    eraseWhere([](const std::string&) { return true; }, erased);
    return;
  }
  auto it = map_.find(name);
  if (it != map_.end()) {
    // The callback runs before the erase, while it->first still exists. An exact match is erased
    // alone, so with both "a" and "a.0" present, erasing "a" keeps "a.0".
    if (erased) erased(it->first);
    map_.erase(it);
    return;
  }
  const std::string prefix = name + ".";
  eraseWhere([&prefix](const std::string& n) { return n.compare(0, prefix.size(), prefix) == 0; },
             erased);
}

void CVariables::eraseWhere(const std::function<bool(const std::string&)>& remove,
                            const std::function<void(const std::string&)>& erased) {
  for (auto it = map_.begin(); it != map_.end();) {
    if (remove(it->first)) {
      if (erased) erased(it->first);
      it = map_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velkora

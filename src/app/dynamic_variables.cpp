/*
 * Keeps the single table in a file-local unique_ptr that instance() creates lazily. Each getter
 * goes through find, which returns null both for an absent name and, with asserts disabled, for an
 * entry of another type, so both read as the type's empty value.
 */
#include "app/dynamic_variables.h"

#include <cassert>

namespace velkora {

namespace {
std::unique_ptr<CDynamicVariables> g_instance;
}  // namespace

CDynamicVariables& CDynamicVariables::instance() {
  if (!g_instance) g_instance = std::make_unique<CDynamicVariables>();
  return *g_instance;
}

// References taken from earlier instance() calls refer to the deleted table after this.
void CDynamicVariables::destroy() { g_instance.reset(); }

template <typename T>
const T* CDynamicVariables::find(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return nullptr;
  const T* value = std::get_if<T>(&it->second);
  assert(value && "CDynamicVariables: entry read with a type other than the one stored");
  return value;
}

bool CDynamicVariables::getBool(const std::string& name) const {
  const bool* v = find<bool>(name);
  return v ? *v : false;
}

int32_t CDynamicVariables::getInt(const std::string& name) const {
  const int32_t* v = find<int32_t>(name);
  return v ? *v : 0;
}

std::string CDynamicVariables::getString(const std::string& name) const {
  const std::string* v = find<std::string>(name);
  return v ? *v : std::string();
}

CDynamicVariables::StringMap CDynamicVariables::getStringMap(const std::string& name) const {
  const StringMap* v = find<StringMap>(name);
  return v ? *v : StringMap();
}

// Unlike the getters, it leaves out untouched when the name is missing, so a caller's prepared
// default survives.
bool CDynamicVariables::getStringInto(const std::string& name, std::string& out) const {
  const std::string* v = find<std::string>(name);
  if (!v) return true;
  out = *v;
  return false;
}

}  // namespace velkora

// CVariables: a map from variable name (exact bytes) to CVariant.
//
// Reading an unknown name is never an error: integers read 0, strings read
// empty. erase() understands the "name." convention of arrays and records.
// CVelkoraVariables (velkora_variables.h) is the engine's store built on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "variables/variant.h"

namespace velkora {

class CVariables {
 public:
  using Map = std::unordered_map<std::string, CVariant>;

  CVariables() = default;
  virtual ~CVariables() = default;

  // The variable, or null. Valid until the map is next changed.
  virtual const CVariant* find(const std::string& name) const;
  // Read through find(): 0 / "" when absent.
  virtual int32_t asInteger(const std::string& name) const;
  virtual std::string asString(const std::string& name) const;
  virtual void setInteger(const std::string& name, int32_t value);
  virtual void setString(const std::string& name, std::string value);
  // An empty name empties the map. An existing name is erased alone.
  // Otherwise every variable whose name starts with name + "." goes (so
  // erasing "a" removes a.0 and a.size when there is no "a").
  virtual void erase(const std::string& name);

  // Every variable of this map, for serialisers and debugging views
  // (unordered; sort when an order is wanted).
  const Map& entries() const { return map_; }
  bool empty() const { return map_.empty(); }

 protected:
  // erase() rule; calls erased(name) for every variable removed.
  void eraseByRule(const std::string& name, const std::function<void(const std::string&)>& erased);
  // Removes every variable for which remove(name) is true, calling erased.
  void eraseWhere(const std::function<bool(const std::string&)>& remove,
                  const std::function<void(const std::string&)>& erased);

  Map map_;
};

}  // namespace velkora

// CTagTable: the table from tag name to handler, filled once when the engine
// is created. Names are exact, case-sensitive bytes; several names may share
// one handler (the handler then looks at the block's name).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/velkora.h"

namespace velkora {

class CTagTable {
 public:
  // Registers every built-in tag, in the engine's registration order.
  CTagTable();

  // Null when the name has no handler (a macro call or an unknown tag).
  CVelkora::TagHandler find(const std::string& name) const;
  // Every name in registration order.
  const std::vector<std::string>& names() const { return names_; }

 private:
  void add(const std::string& name, CVelkora::TagHandler handler);

  std::unordered_map<std::string, CVelkora::TagHandler> handlers_;
  std::vector<std::string> names_;
};

// The process-wide table (it never changes after construction).
const CTagTable& tagTable();

}  // namespace velkora

// CTagTable: the table from tag name to handler, filled once when the engine
// is created. Names are exact, case-sensitive bytes; several names may share
// one handler (the handler then looks at the block's name).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/tag_description.h"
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
  // What the tag's handler reads; empty for a tag registered without a
  // description and for names that are not tags.
  const TagDescription& description(const std::string& name) const;

 private:
  // A tag registered without a description is known by name only.
  void add(const std::string& name, CVelkora::TagHandler handler, TagDescription description = {});

  std::unordered_map<std::string, CVelkora::TagHandler> handlers_;
  std::unordered_map<std::string, TagDescription> descriptions_;
  std::vector<std::string> names_;
};

// The process-wide table (it never changes after construction).
const CTagTable& tagTable();

}  // namespace velkora

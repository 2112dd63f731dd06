/*
 * Keeps, for each layer path, the list of recorded tag blocks, and edits that list by merge rules
 * that keep it short. All edits go through histories_. mergeInto merges parameters into the most
 * recent matching block. eraseIf removes matching blocks and drops a path whose list ends up
 * empty.
 */
#include "display/layer_history.h"

#include <algorithm>

namespace velkora {

// Any earlier list of the path is discarded.
void CLayerHistory::replace(const std::string& path, const CScriptBlock& block) { histories_[path] = {block}; }

void CLayerHistory::append(const std::string& path, const CScriptBlock& block) { histories_[path].push_back(block); }

template <typename Match>
void CLayerHistory::mergeInto(const std::string& path, const CScriptBlock& block, Match match) {
  // operator[] creates an empty list for a new path, so the block is then appended to it.
  Blocks& blocks = histories_[path];
  // Searching backwards lets the most recent match take the parameters.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (!match(*it)) continue;
    for (const auto& param : block.params()) it->set(param.first, param.second);
    return;
  }
  blocks.push_back(block);
}

void CLayerHistory::mergeProperties(const std::string& path, const CScriptBlock& block) {
  mergeInto(path, block, [](const CScriptBlock& recorded) { return recorded.name() == "lyprop"; });
}

void CLayerHistory::eraseIf(const std::string& path, bool (*match)(const CScriptBlock&, const CScriptBlock&),
                            const CScriptBlock& reference) {
  auto entry = histories_.find(path);
  if (entry == histories_.end()) return;
  Blocks& blocks = entry->second;
  blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                              [&](const CScriptBlock& recorded) { return match(recorded, reference); }),
               blocks.end());
  // Keeps the rule that no path holds an empty list.
  if (blocks.empty()) histories_.erase(entry);
}

void CLayerHistory::recordEvent(const std::string& path, const CScriptBlock& block) {
  const std::string& mode = block.get("mode");
  const auto sameType = [](const CScriptBlock& recorded, const CScriptBlock& ref) {
    return recorded.name() == "lyevent" && recorded.get("type") == ref.get("type");
  };
  if (mode == "init") {
    eraseIf(path, sameType, block);
    append(path, block);
  } else if (mode == "reset") {
    eraseIf(path, sameType, block);
  } else if (mode == "disable") {
    // A second disable of the same type updates the first block instead of adding another.
    mergeInto(path, block, [&](const CScriptBlock& recorded) {
      return recorded.name() == "lyevent" && recorded.get("mode") == mode && recorded.get("type") == block.get("type");
    });
  } else if (mode == "enable") {
    eraseIf(
        path,
        [](const CScriptBlock& recorded, const CScriptBlock& ref) {
          return recorded.name() == "lyevent" && recorded.get("mode") == "disable" &&
                 recorded.get("type") == ref.get("type");
        },
        block);
  }
}

void CLayerHistory::removeTag(const std::string& path, const std::string& tagName) {
  // Only the reference's name matters to the match below.
  CScriptBlock reference(tagName, 0);
  eraseIf(
      path, [](const CScriptBlock& recorded, const CScriptBlock& ref) { return recorded.name() == ref.name(); },
      reference);
}

void CLayerHistory::forget(const std::string& path) { histories_.erase(path); }

void CLayerHistory::move(const std::string& from, const std::string& to) {
  auto entry = histories_.find(from);
  // A missing source, or a target equal to the source, leaves the map unchanged.
  if (entry == histories_.end() || from == to) return;
  // Taken out before the erase, which would destroy the list.
  Blocks blocks = std::move(entry->second);
  histories_.erase(entry);
  histories_[to] = std::move(blocks);
}

const CLayerHistory::Blocks* CLayerHistory::find(const std::string& path) const {
  auto entry = histories_.find(path);
  return entry == histories_.end() ? nullptr : &entry->second;
}

}  // namespace velkora

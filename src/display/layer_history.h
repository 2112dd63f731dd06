// CLayerHistory: per layer path, the tag blocks that rebuild the layer.
//
// Save data store these lists and loading replays them through the tag
// handlers, so a layer's saved state is whatever replaying its blocks
// produces. Handlers record here unless they run as a replay. The merge
// rules keep the lists short:
//   lyc, anime "init"    replace(path, block): the list becomes [block]
//   anime add/end, lyedit,
//   endless lytween      append(path, block)
//   lyprop, finite
//   lytween              mergeProperties(path, block): the most recent
//                        "lyprop" block of the path takes every parameter of
//                        block (given ones replace, new ones are added) and
//                        keeps its place; appended when there is none
//   lyevent              recordEvent(path, block) by its mode
//   lytweendel           removeTag(path, "lytween")
//   lydel, animedel      forget(path) for every removed path
//   lyrename             move(from, to) for every moved path
// Paths are the ids as the tags give them ("bg", "ui.button", "!" for the
// root, "~name" for a message layer). A path whose list becomes empty is
// dropped.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/script_block.h"

namespace velkora {

class CLayerHistory {
 public:
  using Blocks = std::vector<CScriptBlock>;
  using Map = std::map<std::string, Blocks>;

  void replace(const std::string& path, const CScriptBlock& block);
  void append(const std::string& path, const CScriptBlock& block);
  void mergeProperties(const std::string& path, const CScriptBlock& block);
  // "init": forgets the path's lyevent blocks of the same type, appends;
  // "reset": forgets them; "disable": merged into the most recent lyevent
  // block of the same mode and type (appended when none); "enable":
  // forgets the "disable" blocks of the same type.
  void recordEvent(const std::string& path, const CScriptBlock& block);
  // Removes every block of the path with this tag name.
  void removeTag(const std::string& path, const std::string& tagName);
  void forget(const std::string& path);
  // Moves the list of from to to (replacing what to had).
  void move(const std::string& from, const std::string& to);
  void clear() { histories_.clear(); }

  // The list of a path (null when it has none).
  const Blocks* find(const std::string& path) const;
  const Map& entries() const { return histories_; }
  // For loading saved data.
  void setEntries(Map entries) { histories_ = std::move(entries); }

 private:
  // Merges block's parameters into the most recent block of the list that
  // matches, or appends block.
  template <typename Match>
  void mergeInto(const std::string& path, const CScriptBlock& block, Match match);
  void eraseIf(const std::string& path, bool (*match)(const CScriptBlock&, const CScriptBlock&),
               const CScriptBlock& reference);

  Map histories_;
};

}  // namespace velkora

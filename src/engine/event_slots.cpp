/*
 * Maps the suffix of a seton or delon tag to its engine event index.
 */
#include "engine/event_slots.h"

namespace velkora {

int engineEventForSuffix(const std::string& suffix) {
  // Built on first call; keys are matched exactly, so an unknown or differently cased suffix finds
  // nothing and gives -1.
  static const std::map<std::string, int> kSuffixes = {
      {"automodein", kEventAutoModeIn},       {"automodeout", kEventAutoModeOut},
      {"commandskipin", kEventCommandSkipIn}, {"commandskipout", kEventCommandSkipOut},
      {"controlskipin", kEventControlSkipIn}, {"controlskipout", kEventControlSkipOut},
      {"hidein", kEventHideIn},               {"hideout", kEventHideOut},
      {"backlogin", kEventBacklogIn},         {"backlogout", kEventBacklogOut},
      {"dirchg", kEventDirectionChange},
  };
  auto it = kSuffixes.find(suffix);
  return it == kSuffixes.end() ? -1 : it->second;
}

}  // namespace velkora

// CVelkoraKeyConfig: the engine's key configuration, filled with the default
// roles on construction, and the role numbers the engine asks for.
//
//   CVelkoraKeyConfig keys(&input);
//   if (keys.isRoleTriggered(CVelkoraKeyConfig::kRoleDecide)) advance();
//   if (keys.isRoleDown(CVelkoraKeyConfig::kRoleControlSkip)) ...  // the only "held" role
//
// It is saved and restored with the game: the archive writes roles(),
// wheelForward() and wheelBackward() and restores them with assign().
#pragma once

#include <cstdint>

#include "input/key_config.h"

namespace velkora {

class CVelkoraKeyConfig : public CKeyConfig {
 public:
  // Role numbers (scripts name them in the keyconfig tag).
  static constexpr int32_t kRoleDecide = 0;            // advance at a click wait
  static constexpr int32_t kRoleRightClick = 1;        // open the right-click menu
  static constexpr int32_t kRoleRightClickCancel = 2;  // leave the right-click menu
  static constexpr int32_t kRoleHide = 3;              // hide the message layers
  static constexpr int32_t kRoleShow = 4;              // show them again
  static constexpr int32_t kRoleBacklog = 5;           // open the backlog
  static constexpr int32_t kRoleBacklogCancel = 6;     // leave the backlog
  static constexpr int32_t kRoleBacklogOlder = 7;      // scroll the backlog to older text
  static constexpr int32_t kRoleBacklogNewer = 8;      // scroll the backlog to newer text
  static constexpr int32_t kRoleAutoStart = 9;         // start automatic mode
  static constexpr int32_t kRoleAutoStopByClick = 10;  // stop it when stopbyclick is on
  static constexpr int32_t kRoleAutoStop = 11;         // stop it when stopbyclick is off
  static constexpr int32_t kRoleSkipStart = 12;        // start command skip
  static constexpr int32_t kRoleSkipStop = 13;         // stop command skip
  static constexpr int32_t kRoleControlSkip = 14;      // control skip while held
  static constexpr int32_t kRoleAvoidOn = 15;          // enter the avoid state
  static constexpr int32_t kRoleAvoidOff = 16;         // leave the avoid state
  static constexpr int32_t kRoleCount = 17;

  explicit CVelkoraKeyConfig(CInputBase* input = CInputBase::current());

  // Refills the default role table (all other roles are dropped).
  void setDefaults();

  // isRoleDecided, except that Alt+Enter never triggers a role whose keys
  // include Enter: that combination belongs to the window (full screen).
  bool isRoleTriggered(int32_t role);
};

}  // namespace velkora

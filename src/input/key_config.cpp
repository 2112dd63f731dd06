/*
 * Keeps each role's bindings in three maps keyed by role and answers role queries by asking the
 * bound input. addKey and clearRole edit one role, and assign replaces all three maps at once.
 * isRoleDown and isRoleDecided both go through askRole, which takes a CInputBase member-function
 * pointer so one loop serves either question.
 */
#include "input/key_config.h"

#include <utility>

namespace velkora {

void CKeyConfig::addKey(int32_t role, int32_t code) {
  // Wheel codes never enter the set, so the set holds only the codes askRole polls after the wheel
  // flags.
  if (code == kKeyWheelForward) {
    wheelForward_[role] = true;
  } else if (code == kKeyWheelBackward) {
    wheelBackward_[role] = true;
  } else {
    roles_[role].insert(code);
  }
}

void CKeyConfig::clearRole(int32_t role) {
  roles_[role].clear();
  wheelForward_[role] = false;
  wheelBackward_[role] = false;
}

bool CKeyConfig::isRoleDown(int32_t role) { return askRole(role, &CInputBase::isDown); }

bool CKeyConfig::isRoleDecided(int32_t role) { return askRole(role, &CInputBase::isDecide); }

void CKeyConfig::assign(RoleTable roles, WheelMap wheelForward, WheelMap wheelBackward) {
  roles_ = std::move(roles);
  wheelForward_ = std::move(wheelForward);
  wheelBackward_ = std::move(wheelBackward);
}

bool CKeyConfig::flagOf(const WheelMap& map, int32_t role) {
  auto it = map.find(role);
  return it != map.end() && it->second;
}

bool CKeyConfig::askRole(int32_t role, bool (CInputBase::*question)(int32_t)) {
  if (!input_) return false;
  // The question is asked of a notch only when the role's flag is on, so a role without the wheel
  // never consumes a notch meant for another role.
  if (flagOf(wheelForward_, role) && (input_->*question)(kKeyWheelForward)) return true;
  if (flagOf(wheelBackward_, role) && (input_->*question)(kKeyWheelBackward)) return true;
  auto it = roles_.find(role);
  if (it == roles_.end()) return false;
  for (int32_t code : it->second) {
    if ((input_->*question)(code)) return true;
  }
  return false;
}

}  // namespace velkora

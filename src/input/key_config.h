// CKeyConfig: which keys perform which role. The engine never asks for keys,
// only for roles ("advance", "open the backlog" ...); each role has a set of
// key codes and two wheel flags (forward = code 136, backward = code 137).
//
//   CKeyConfig config(input);
//   config.addKey(0, 13);          // Enter advances
//   config.addKey(0, 137);         // so does the wheel turned backward
//   if (config.isRoleDecided(0)) ...
//
// A role asks the wheel first (forward, then backward), then its keys in
// ascending order, and stops at the first yes; a wheel notch that answers is
// consumed, so one notch triggers one role query.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "input/input_base.h"

namespace velkora {

class CKeyConfig {
 public:
  using RoleTable = std::map<int32_t, std::set<int32_t>>;
  using WheelMap = std::map<int32_t, bool>;

  // Binds to input (by default the process-wide current input); with no
  // input every role answers false. The input must outlive the binding.
  explicit CKeyConfig(CInputBase* input = CInputBase::current()) : input_(input) {}
  virtual ~CKeyConfig() = default;

  CInputBase* input() const { return input_; }
  void setInput(CInputBase* input) { input_ = input; }

  // Adds code to role's set; 136 and 137 set the role's wheel flag instead.
  void addKey(int32_t role, int32_t code);
  // Leaves role with an empty set and both wheel flags off.
  void clearRole(int32_t role);

  // Forward flag and isDown(136), or backward flag and isDown(137), or
  // isDown of any code in the set.
  bool isRoleDown(int32_t role);
  // The same with isDecide.
  bool isRoleDecided(int32_t role);

  // The three maps, as the save archive writes and reads them.
  const RoleTable& roles() const { return roles_; }
  const WheelMap& wheelForward() const { return wheelForward_; }
  const WheelMap& wheelBackward() const { return wheelBackward_; }
  void assign(RoleTable roles, WheelMap wheelForward, WheelMap wheelBackward);

 protected:
  bool askRole(int32_t role, bool (CInputBase::*question)(int32_t));
  static bool flagOf(const WheelMap& map, int32_t role);

  CInputBase* input_;
  RoleTable roles_;
  WheelMap wheelForward_;
  WheelMap wheelBackward_;
};

}  // namespace velkora

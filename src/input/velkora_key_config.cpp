/*
 * Builds the engine's default key configuration from the kDefaults table and adds isRoleTriggered
 * on top of CKeyConfig. setDefaults empties all three maps and replays each entry through addKey,
 * so wheel codes land in the wheel flags and every listed role exists even without keys.
 */
#include "input/velkora_key_config.h"

#include <iterator>
#include <vector>

#include "input/key_codes.h"

namespace velkora {

namespace {

constexpr int32_t kWheelF = kKeyWheelForward;
constexpr int32_t kWheelB = kKeyWheelBackward;

// The keys that interrupt a mode: both buttons, Enter, Esc, Space, Up,
// Down, A, Shift, Ctrl and every touch gesture. The first two (left button
// and Enter) are the decide keys, which some roles leave out.
constexpr int32_t kInterruptKeys[] = {1,   13,  2,   27,  32,  38,  40,  65, 16,
                                      17,  139, 154, 151, 153, 143, 152, 140};
// AllButDecide starts the interrupt list at this index, skipping the left button and Enter.
constexpr int kDecideKeyCount = 2;

enum class Interrupts { None, All, AllButDecide };

using R = CVelkoraKeyConfig;

struct RoleDefault {
  int32_t role;
  Interrupts interrupts;
  std::vector<int32_t> codes;  // wheel notches included as 136/137
};

const RoleDefault kDefaults[] = {
    {R::kRoleDecide, Interrupts::None, {1, 13, kWheelB}},
    {R::kRoleRightClick, Interrupts::None, {2, 27, 139}},
    {R::kRoleRightClickCancel, Interrupts::None, {2, 27, 139}},
    {R::kRoleHide, Interrupts::None, {32, 154}},
    {R::kRoleShow, Interrupts::All, {kWheelF, kWheelB}},
    {R::kRoleBacklog, Interrupts::None, {38, 151, kWheelF}},
    {R::kRoleBacklogCancel, Interrupts::None, {2, 27, 139}},
    {R::kRoleBacklogOlder, Interrupts::None, {38, 151, kWheelF}},
    {R::kRoleBacklogNewer, Interrupts::None, {40, 153, kWheelB}},
    {R::kRoleAutoStart, Interrupts::None, {65, 143}},
    {R::kRoleAutoStopByClick, Interrupts::All, {kWheelF, kWheelB}},
    {R::kRoleAutoStop, Interrupts::AllButDecide, {kWheelF}},
    {R::kRoleSkipStart, Interrupts::None, {16, 152}},
    {R::kRoleSkipStop, Interrupts::All, {kWheelF, kWheelB}},
    {R::kRoleControlSkip, Interrupts::None, {17, 140}},
    {R::kRoleAvoidOn, Interrupts::None, {}},
    {R::kRoleAvoidOff, Interrupts::None, {}},
};

}  // namespace

CVelkoraKeyConfig::CVelkoraKeyConfig(CInputBase* input) : CKeyConfig(input) { setDefaults(); }

void CVelkoraKeyConfig::setDefaults() {
  roles_.clear();
  wheelForward_.clear();
  wheelBackward_.clear();
  for (const RoleDefault& entry : kDefaults) {
    roles_[entry.role];  // roles without keys still exist
    if (entry.interrupts != Interrupts::None) {
      // Example: kRoleAutoStop starts at index 2, so it gets every interrupt key except 1 and 13,
      // and then its own forward wheel flag.
      int first = entry.interrupts == Interrupts::All ? 0 : kDecideKeyCount;
      for (int i = first; i < static_cast<int>(std::size(kInterruptKeys)); ++i) {
        addKey(entry.role, kInterruptKeys[i]);
      }
    }
    // Because roles_ holds sets, a code listed both here and among the interrupt keys is stored
    // once.
    for (int32_t code : entry.codes) addKey(entry.role, code);
  }
}

bool CVelkoraKeyConfig::isRoleTriggered(int32_t role) {
  if (!input_) return false;
  auto it = roles_.find(role);
  // When the role includes Enter, Alt is held and Enter is decided, the role answers false, even
  // if another of its keys is decided too.
  if (it != roles_.end() && it->second.count(kVkReturn) && input_->isDown(kVkAlt) &&
      input_->isDecide(kVkReturn)) {
    return false;
  }
  return isRoleDecided(role);
}

}  // namespace velkora

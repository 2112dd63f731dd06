#include "input/input.h"

#include <cmath>
#include <limits>
#include <utility>

namespace velkora {

namespace {

// Scripts may hand any number to the mouse tag; keep the pointer target
// inside the integer range instead of converting an out-of-range double.
int32_t clampToInt32(double value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Hat direction codes in the order left, up, right, down; angles in
// hundredths of a degree clockwise from up.
bool hatPresses(uint32_t angle, int direction) {
  if ((angle & 0xFFFFu) == 0xFFFFu) return false;  // centred
  switch (direction) {
    case 0: return angle >= 22500 && angle <= 31499;
    case 1: return (angle >= 31500 && angle <= 35999) || angle <= 4499;
    case 2: return angle >= 4500 && angle <= 13499;
    default: return angle >= 13500 && angle <= 22499;
  }
}

}  // namespace

CInput::CInput(std::shared_ptr<IInputSource> source) : source_(std::move(source)) {
  buttonsSwapped_ = source_->areButtonsSwapped();
}

void CInput::update(int64_t now) {
  pointRead_ = false;
  playQueues();

  std::array<bool, 256> down{};
  source_->readKeys(down);
  if (buttonsSwapped_) std::swap(down[kVkLeftButton], down[kVkRightButton]);
  pollKeys(down, isTouching_ && isTouching_(), now);

  // Without a readable device every joystick code reads as released, so a
  // pad pulled out while a button is held still gives that button's up edge.
  std::array<bool, 64> joystickDown{};
  if (!source_->pollJoystick(joystick_)) decodeJoystick(joystick_, joystickDown);
  for (int32_t i = 0; i < kJoystickCodeCount; ++i) {
    advanceKeyState(joystickStates_[i], joystickPressTimes_[i], joystickDown[i], now, repeatDelay_);
  }
}

void CInput::reset() {
  CInputBase::reset();
  joystickStates_.fill(kKeyStateUp);
  joystickPressTimes_.fill(0);
}

int32_t* CInput::stateSlot(int32_t code) {
  if (code >= kKeyJoystickFirst && code < kKeyJoystickFirst + kJoystickCodeCount) {
    return &joystickStates_[code - kKeyJoystickFirst];
  }
  return CInputBase::stateSlot(code);
}

bool CInput::admits(int32_t code) {
  if (!source_->isForeground()) return false;
  if ((code == kVkLeftButton || code == kVkRightButton) && !isInClient()) return false;
  return true;
}

bool CInput::isPush(int32_t code) { return admits(code) && CInputBase::isPush(code); }
bool CInput::isDown(int32_t code) { return admits(code) && CInputBase::isDown(code); }
bool CInput::isDownEdge(int32_t code) { return admits(code) && CInputBase::isDownEdge(code); }
bool CInput::isUpEdge(int32_t code) { return admits(code) && CInputBase::isUpEdge(code); }
bool CInput::isDecide(int32_t code) { return admits(code) && CInputBase::isDecide(code); }

bool CInput::isInClient() {
  TInputPoint<int32_t> p = getClientPoint();
  int32_t width = 0;
  int32_t height = 0;
  source_->getClientSize(width, height);
  return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
}

void CInput::setPointerPosition(TInputPoint<int32_t> client) {
  CInputBase::setPointerPosition(client);
  pointRead_ = true;
  if (client.x >= 0 && client.y >= 0) source_->warpCursor(client.x, client.y);
}

TInputPoint<int32_t> CInput::getClientPoint() {
  if (!pointRead_) {
    pointRead_ = true;
    if (isTouching_ && isTouching_()) {
      // The touch input set the pointer this frame or earlier.
    } else if (source_->isForeground()) {
      source_->getCursorPosition(clientPoint_.x, clientPoint_.y);
      point_ = toScene(clientPoint_);
    } else {
      clientPoint_ = {-1, -1};
      point_ = {-1.0f, -1.0f};
    }
  }
  return clientPoint_;
}

TInputPoint<float> CInput::getPoint() {
  getClientPoint();
  return point_;
}

void CInput::moveCursorTo(double sceneX, double sceneY) {
  double x = std::floor(sceneX / scale_ + offsetX_);
  double y = std::floor(sceneY / scale_ + offsetY_);
  if (!std::isfinite(x) || !std::isfinite(y)) return;  // no scale yet, or nonsense input
  source_->warpCursor(clampToInt32(x), clampToInt32(y));
}

void CInput::decodeJoystick(const CJoystickState& state, std::array<bool, 64>& down) {
  down.fill(false);
  for (int32_t i = 0; i < kJoystickButtonCount; ++i) {
    down[i] = (state.buttons[i] & 0x80) != 0;
  }
  // Each axis direction code, in code order, names its axis and whether it
  // is the minus (-500 and below) or the plus (500 and above) side.
  struct AxisDirection {
    int axis;
    bool plus;
  };
  static constexpr AxisDirection kAxisCodes[16] = {
      {0, false}, {1, false}, {0, true},  {1, true},   // X-, Y-, X+, Y+
      {2, false}, {2, true},                           // Z-, Z+
      {3, false}, {4, false}, {3, true},  {4, true},   // Rx-, Ry-, Rx+, Ry+
      {5, false}, {5, true},                           // Rz-, Rz+
      {6, false}, {6, true},  {7, false}, {7, true}};  // sliders
  const int32_t axisBase = kKeyJoystickAxisFirst - kKeyJoystickFirst;
  for (int32_t i = 0; i < 16; ++i) {
    int32_t value = state.axes[kAxisCodes[i].axis];
    down[axisBase + i] = kAxisCodes[i].plus ? value >= 500 : value <= -500;
  }
  const int32_t hatBase = kKeyJoystickHatFirst - kKeyJoystickFirst;
  for (int32_t hat = 0; hat < kJoystickHatCount; ++hat) {
    for (int direction = 0; direction < 4; ++direction) {
      down[hatBase + hat * 4 + direction] = hatPresses(state.hats[hat], direction);
    }
  }
}

}  // namespace velkora

/*
 * Layers a per-frame override table over CInput. Each of the five queries reads the code's
 * override word and falls back to CInput only when that word is zero; overrideKey writes the word
 * for one code or for every code.
 */
#include "input/velkora_input.h"

namespace velkora {

void CVelkoraInput::update(int64_t now) {
  CInput::update(now);
  overrides_.fill(0);
}

uint32_t CVelkoraInput::getOverride(int32_t code) const {
  return isKeyCode(code) ? overrides_[code] : 0;
}

bool CVelkoraInput::isPush(int32_t code) {
  uint32_t word = getOverride(code);
  return word ? (word & kOverridePush) != 0 : CInput::isPush(code);
}

bool CVelkoraInput::isDown(int32_t code) {
  uint32_t word = getOverride(code);
  return word ? (word & kOverrideDown) != 0 : CInput::isDown(code);
}

bool CVelkoraInput::isDownEdge(int32_t code) {
  uint32_t word = getOverride(code);
  return word ? (word & kOverrideDownEdge) != 0 : CInput::isDownEdge(code);
}

bool CVelkoraInput::isUpEdge(int32_t code) {
  uint32_t word = getOverride(code);
  return word ? (word & kOverrideUpEdge) != 0 : CInput::isUpEdge(code);
}

bool CVelkoraInput::isDecide(int32_t code) {
  uint32_t word = getOverride(code);
  return word ? (word & kOverrideDecide) != 0 : CInput::isDecide(code);
}

bool CVelkoraInput::overrideKey(std::optional<int32_t> key, std::optional<int32_t> status) {
  if (key && !isKeyCode(*key)) return true;
  // The set bit keeps the word non-zero even for status 0, so an override can force every answer
  // to false. Example: status 6 gives word 7, so isPush and isDown answer true and the rest false.
  uint32_t word = status ? ((static_cast<uint32_t>(*status) & 0x3Fu) | kOverrideSet) : 0u;
  if (key) {
    overrides_[*key] = word;
  } else {
    overrides_.fill(word);
  }
  return false;
}

}  // namespace velkora

// CVelkoraInput: the engine's input, a CInput with a per-frame override
// table through which Lua (overrideKey) decides what the five questions
// answer for a key.
//
// An override word is non-zero when set: bit 0 marks it set, bits 1..5 are
// the answers of isPush, isDown, isDownEdge, isUpEdge and isDecide. A set
// word answers before any other rule (foreground, client area, wheel
// consumption). The whole table is cleared at the end of every update, so
// an override set during a frame lasts until the next frame's input update.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "input/input.h"

namespace velkora {

class CVelkoraInput : public CInput {
 public:
  static constexpr uint32_t kOverrideSet = 1u << 0;
  static constexpr uint32_t kOverridePush = 1u << 1;
  static constexpr uint32_t kOverrideDown = 1u << 2;
  static constexpr uint32_t kOverrideDownEdge = 1u << 3;
  static constexpr uint32_t kOverrideUpEdge = 1u << 4;
  static constexpr uint32_t kOverrideDecide = 1u << 5;

  explicit CVelkoraInput(std::shared_ptr<IInputSource> source) : CInput(std::move(source)) {}

  void update(int64_t now) override;

  bool isPush(int32_t code) override;
  bool isDown(int32_t code) override;
  bool isDownEdge(int32_t code) override;
  bool isUpEdge(int32_t code) override;
  bool isDecide(int32_t code) override;

  // Lua's overrideKey: key absent = every key; status absent = remove the
  // override, otherwise the word becomes (status & 0x3F) | 1. Returns true
  // (and changes nothing) when key lies outside 0..319.
  bool overrideKey(std::optional<int32_t> key, std::optional<int32_t> status);

  // The override word of code (0 = none, also for codes outside 0..319).
  uint32_t getOverride(int32_t code) const;

 private:
  std::array<uint32_t, kKeyCodeCount> overrides_{};
};

}  // namespace velkora

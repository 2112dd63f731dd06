// CRandomGenerator: the engine's one source of script-visible random numbers
// (var system=random and Lua's random).
//
// MT19937 (32-bit Mersenne Twister) read through a uniform distribution over
// 0 ... 65535. The engine core owns one, constructed with the current time in
// whole seconds; nothing reseeds it afterwards.
#pragma once

#include <cstdint>
#include <random>

namespace velkora {

class CRandomGenerator {
 public:
  static constexpr int32_t kMax = 65535;

  // Seeded with the current time in seconds since 1970.
  CRandomGenerator();
  explicit CRandomGenerator(uint32_t seed) : engine_(seed) {}

  // 0 ... kMax.
  int32_t next() { return distribution_(engine_); }

 private:
  std::mt19937 engine_;
  std::uniform_int_distribution<int32_t> distribution_{0, kMax};
};

}  // namespace velkora

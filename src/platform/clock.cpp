/*
 * Keeps one process-wide clock. clockMs returns either the stored virtual time or steady-clock
 * milliseconds since static initialisation plus kClockOrigin, and sleepMs does nothing in virtual
 * mode. Both values are relaxed atomics, so each read sees a whole value but is not ordered
 * against other memory.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace velkora::platform {

namespace {

// Real time starts at this value too, so both modes share one range.
constexpr uint32_t kClockOrigin = 10000;

std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_virtualTime{kClockOrigin};

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

}  // namespace

uint32_t clockMs() {
  if (g_virtual.load(std::memory_order_relaxed)) return g_virtualTime.load(std::memory_order_relaxed);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start);
  // Near process start this reads 10000. The cast keeps the low 32 bits, so the value wraps after
  // 2^32 ms.
  return kClockOrigin + static_cast<uint32_t>(elapsed.count());
}

void sleepMs(uint32_t ms) {
  if (g_virtual.load(std::memory_order_relaxed) || ms == 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setVirtualClock(bool enabled) { g_virtual.store(enabled, std::memory_order_relaxed); }

bool isVirtualClock() { return g_virtual.load(std::memory_order_relaxed); }

void setVirtualTimeMs(uint32_t ms) { g_virtualTime.store(ms, std::memory_order_relaxed); }

}  // namespace velkora::platform

// The process-wide millisecond clock that all engine timing reads.
//
// Real mode: milliseconds of a monotonic clock. Virtual mode (headless
// --fixed-clock runs): the time is whatever the runner last set, and sleeps
// return at once, so runs are deterministic and fast. Times start well above
// 0 because 0 means "no time" in wait records.
#pragma once

#include <cstdint>

namespace velkora::platform {

// Milliseconds (wraps after 49 days, like the clock games were written for).
uint32_t clockMs();

// Sleeps for ms milliseconds of real time (nothing in virtual mode).
void sleepMs(uint32_t ms);

void setVirtualClock(bool enabled);
bool isVirtualClock();
// The virtual time; ignored in real mode.
void setVirtualTimeMs(uint32_t ms);

}  // namespace velkora::platform

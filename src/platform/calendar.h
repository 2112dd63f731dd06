// Local calendar time (the OS's time-zone rules).
#pragma once

#include <ctime>

namespace velkora::platform {

// Seconds since 1970 now.
std::time_t currentUnixTime();
// Breaks t into local calendar time.
std::tm localCalendar(std::time_t t);
// The calendar fields read as if they were UTC: "local seconds".
std::time_t calendarToSeconds(const std::tm& calendar);

}  // namespace velkora::platform

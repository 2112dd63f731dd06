/*
 * Maps the calendar calls onto POSIX: localtime_r fills a local tm, and timegm reads the fields as
 * UTC from a copy, because timegm may normalise its argument.
 */
#include "platform/calendar.h"

namespace velkora::platform {

std::time_t currentUnixTime() { return std::time(nullptr); }

std::tm localCalendar(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::time_t calendarToSeconds(const std::tm& calendar) {
  std::tm copy = calendar;
  return timegm(&copy);
}

}  // namespace velkora::platform

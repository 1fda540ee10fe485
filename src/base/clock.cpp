/*
 * Supplies local time from the system or from an epoch number in the environment, and builds fixed
 * clocks.
 */
#include "base/clock.h"

#include <cerrno>
#include <cstdlib>

namespace rovak {

std::tm SystemClock::Now() const {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(epoch, &end, 10);
    // Trailing characters, a negative number or an overflow, which sets errno, leave the system
    // time in place.
    if (errno == 0 && *end == '\0' && v >= 0) now = static_cast<std::time_t>(v);
  }
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

FixedClock ClockAt(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // -1 lets mktime work out daylight saving.
  t.tm_isdst = -1;
  std::tm norm = t;
  std::mktime(&norm);  // fills the weekday; the fields given stay
  norm.tm_hour = hour;
  norm.tm_min = minute;
  norm.tm_mday = day;
  return FixedClock(norm);
}

}  // namespace rovak

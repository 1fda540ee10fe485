// Local time now, or the instant SOURCE_DATE_EPOCH names so a run can be repeated.
#pragma once
#include <ctime>

namespace rovak {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::tm Now() const = 0;  // local time
};

class SystemClock final : public Clock {
 public:
  std::tm Now() const override;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(const std::tm& t) : t_(t) {}
  std::tm Now() const override { return t_; }

 private:
  std::tm t_;
};

// A clock fixed at the given local date and time (month 1 to 12).
FixedClock ClockAt(int year, int month, int day, int hour = 0, int minute = 0);

}  // namespace rovak

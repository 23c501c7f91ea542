// A local calendar date and time of day, second precision, as the
// program's date values are.
#pragma once

#include <compare>
#include <ctime>

namespace tovrak {

struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;

  static DateTime FromTimeT(std::time_t t);  // local time
  std::time_t ToTimeT() const;               // local time
  DateTime DateOnly() const { return {year, month, day, 0, 0, 0}; }
  DateTime AddDays(int days) const;
  DateTime AddSeconds(long seconds) const;
  bool IsValid() const;  // a real calendar date and time of day

  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

int DaysInMonth(int year, int month);

}  // namespace tovrak

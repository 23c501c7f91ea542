/*
 * Calendar arithmetic for DateTime on a day count from 1970-01-01: AddDays converts to days and
 * back, and AddSeconds splits an offset into whole days and a time of day, so neither depends on
 * the time zone. Only FromTimeT and ToTimeT go through the local zone, by localtime_r and mktime.
 */
#include "base/datetime.h"

namespace tovrak {

namespace {
// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm);
// used for date arithmetic so that it never depends on the time zone.
long DaysFromCivil(int y, int m, int d) {
  // Counting the year from March puts the leap day at its end, so January and February belong to
  // the year before.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // A month outside 1 to 12 gives 0 days, which makes IsValid reject any day.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool DateTime::IsValid() const {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

DateTime DateTime::FromTimeT(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::time_t DateTime::ToTimeT() const {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies; mktime also normalizes fields out of
  // range.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

DateTime DateTime::AddDays(int days) const {
  DateTime r = *this;
  CivilFromDays(DaysFromCivil(year, month, day) + days, r.year, r.month, r.day);
  return r;
}

DateTime DateTime::AddSeconds(long seconds) const {
  long total = static_cast<long>(hour) * 3600 + minute * 60 + second + seconds;
  long days = total / 86400;
  long rest = total % 86400;
  // Division truncates toward zero, so a negative remainder borrows a day: 00:00:10 minus 20
  // seconds gives total -10, days -1, rest 86390, that is 23:59:50 of the day before.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  DateTime r = AddDays(static_cast<int>(days));
  r.hour = static_cast<int>(rest / 3600);
  r.minute = static_cast<int>(rest / 60 % 60);
  r.second = static_cast<int>(rest % 60);
  return r;
}

}  // namespace tovrak

/*
 * Converts between clock moments and the local day and time of day a user picks.
 */
#include "features/gift/gift_local_time.h"

#include "utils/clock_text.h"

namespace quelvo {

CivilDate giftLocalDay(std::chrono::system_clock::time_point time) {
  const std::tm local = localClockFields(time);
  // std::tm counts years from 1900 and months from 0: March 2025 is held as 125 and 2.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TimeOfDay giftLocalTimeOfDay(std::chrono::system_clock::time_point time) {
  const std::tm local = localClockFields(time);
  return {local.tm_hour, local.tm_min};
}

std::chrono::system_clock::time_point giftLocalMoment(CivilDate day, TimeOfDay time) {
  std::tm local{};
  local.tm_year = day.year - 1900;
  local.tm_mon = day.month - 1;
  local.tm_mday = day.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  // Minus one lets mktime work out summer time for that date; 0 would declare standard time and
  // could shift summer moments.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

}  // namespace quelvo

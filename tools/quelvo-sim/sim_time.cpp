/*
 * Turns time points into UTC text and does calendar arithmetic on "YYYY-MM-DD" days. The functions
 * that take a day parse it through simTimeDay, and a text it refuses gives an empty string or no
 * value. dayMonthsAfter goes through monthsAfter and back through dayUtc, so the month-end rule
 * stays in one place.
 */
#include "sim_time.h"

#include <cstdio>
#include <ctime>

#include "fakes/iso_time.h"

namespace quelvo::sim {
namespace {

std::string simTimeFormatted(SimClock::time_point at, const char* format) {
  const std::time_t t = SimClock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

std::optional<std::chrono::year_month_day> simTimeDay(const std::string& day) {
  int y = 0;
  unsigned m = 0, d = 0;
  // Only the start of the text is parsed, so "2026-12-29 10:00:00" counts as its day; the length
  // check turns away short forms such as "2026-1-5".
  if (day.size() < 10 || std::sscanf(day.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m),
                                        std::chrono::day(d)};
  // Refuses days the calendar lacks, such as 2026-02-30.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

}  // namespace

std::string isoUtc(SimClock::time_point at) { return fakes::isoTime(at); }
std::string spacedUtc(SimClock::time_point at) { return simTimeFormatted(at, "%Y-%m-%d %H:%M:%S"); }
std::string dayUtc(SimClock::time_point at) { return simTimeFormatted(at, "%Y-%m-%d"); }

SimClock::time_point monthsAfter(SimClock::time_point at, int months) {
  using namespace std::chrono;
  const auto day = floor<days>(at);
  const year_month_day ymd{day};
  // Months are added to the first of the month, which every month has, and the day is capped
  // afterwards: January 31 plus one month goes through February 1 to February 28, or 29 in a leap
  // year.
  auto later = year_month_day{ymd.year() / ymd.month() / 1} + std::chrono::months(months);
  const auto last = year_month_day_last{later.year() / later.month() / std::chrono::last};
  const auto d = std::min(ymd.day(), last.day());
  return sys_days{later.year() / later.month() / d} + (at - day);
}

std::string dayMonthsAfter(const std::string& day, int months) {
  const auto ymd = simTimeDay(day);
  if (!ymd) return {};
  return dayUtc(monthsAfter(std::chrono::sys_days(*ymd), months));
}

std::optional<int> daysUntil(const std::string& day, SimClock::time_point now) {
  const auto ymd = simTimeDay(day);
  if (!ymd) return std::nullopt;
  // Cut to UTC midnight, so that from 23:59 on the 29th to the 30th is 1 day and not 0.
  const auto today = std::chrono::floor<std::chrono::days>(now);
  return static_cast<int>((std::chrono::sys_days(*ymd) - today).count());
}

std::string monthAndDay(const std::string& day) {
  const auto ymd = simTimeDay(day);
  if (!ymd) return {};
  static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  return std::string(kMonths[static_cast<unsigned>(ymd->month()) - 1]) + " " +
         std::to_string(static_cast<unsigned>(ymd->day()));
}

}  // namespace quelvo::sim

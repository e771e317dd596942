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

}  // namespace

std::string isoUtc(SimClock::time_point at) { return fakes::isoTime(at); }
std::string spacedUtc(SimClock::time_point at) { return simTimeFormatted(at, "%Y-%m-%d %H:%M:%S"); }
std::string dayUtc(SimClock::time_point at) { return simTimeFormatted(at, "%Y-%m-%d"); }

SimClock::time_point monthsAfter(SimClock::time_point at, int months) {
  using namespace std::chrono;
  const auto day = floor<days>(at);
  const year_month_day ymd{day};
  auto later = year_month_day{ymd.year() / ymd.month() / 1} + std::chrono::months(months);
  const auto last = year_month_day_last{later.year() / later.month() / std::chrono::last};
  const auto d = std::min(ymd.day(), last.day());
  return sys_days{later.year() / later.month() / d} + (at - day);
}

std::string dayMonthsAfter(const std::string& day, int months) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (day.size() < 10 || std::sscanf(day.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) return {};
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m),
                                        std::chrono::day(d)};
  if (!ymd.ok()) return {};
  return dayUtc(monthsAfter(std::chrono::sys_days(ymd), months));
}

}  // namespace quelvo::sim

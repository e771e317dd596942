// The simulator's wall-clock texts, as the backend writes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quelvo::sim {

using SimClock = std::chrono::system_clock;

// "2026-12-29T10:00:00Z"
std::string isoUtc(SimClock::time_point at);
// "2026-12-29 10:00:00" (UTC), the form of the history and order dates.
std::string spacedUtc(SimClock::time_point at);
// "2026-12-29" (UTC)
std::string dayUtc(SimClock::time_point at);
// That many whole months after `at` (the day kept, capped at the month's last).
SimClock::time_point monthsAfter(SimClock::time_point at, int months);
// A "YYYY-MM-DD" day that many months later; empty for a text that is not such a day.
std::string dayMonthsAfter(const std::string& day, int months);
// Calendar days from the UTC day of `now` to a "YYYY-MM-DD" day (negative once it is past);
// none for a text that is not such a day.
std::optional<int> daysUntil(const std::string& day, SimClock::time_point now);
// "January 19" of a "YYYY-MM-DD" day; empty for a text that is not such a day.
std::string monthAndDay(const std::string& day);

}  // namespace quelvo::sim

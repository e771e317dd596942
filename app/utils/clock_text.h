#pragma once
// A moment as text by a strftime pattern, in local time or in UTC, to the whole second (what
// std::chrono::system_clock::to_time_t gives).
#include <chrono>
#include <ctime>
#include <string>

namespace quelvo {

// The calendar and clock fields of `at` in the local time zone.
std::tm localClockFields(std::chrono::system_clock::time_point at);
std::string localClockText(std::chrono::system_clock::time_point at, const char* pattern);
std::string utcClockText(std::chrono::system_clock::time_point at, const char* pattern);

}  // namespace quelvo

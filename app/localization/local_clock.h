#pragma once
// A moment read in the local time zone, for the times and dates the pages write out.
#include <chrono>
#include <ctime>
#include <string>

namespace quelvo {

// The calendar and clock parts of `time` in the local time zone.
std::tm localParts(std::chrono::system_clock::time_point time);
// `time` in the local time zone as strftime writes `format` (up to 63 characters).
std::string localTimeText(std::chrono::system_clock::time_point time, const char* format);

}  // namespace quelvo

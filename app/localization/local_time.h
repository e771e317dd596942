#pragma once
// An instant read in the system's time zone, for the clock and date texts the screens show.
#include <chrono>
#include <ctime>
#include <string>

namespace quelvo {

// The local calendar parts of an instant.
std::tm localTimeParts(std::chrono::system_clock::time_point time);
// The local time as strftime writes it ("%H:%M" -> "14:05").
std::string localTimeText(std::chrono::system_clock::time_point time, const char* format);

}  // namespace quelvo

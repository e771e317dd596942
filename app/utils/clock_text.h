#pragma once
// A moment as text by a strftime pattern, in local time or in UTC, to the whole second (what
// std::chrono::system_clock::to_time_t gives).
#include <chrono>
#include <string>

namespace quelvo {

std::string localClockText(std::chrono::system_clock::time_point at, const char* pattern);
std::string utcClockText(std::chrono::system_clock::time_point at, const char* pattern);

}  // namespace quelvo

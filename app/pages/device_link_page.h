#pragma once
// The approving device's page: who asks to sign in with this device-link code (facts and a
// warning always before the approve control), and approve, deny or pick the matching number.
// Closes with true only when approved.
#include <chrono>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeDeviceLinkPage(const std::string& code);

// When the request was made, in local time and relative to now (today, yesterday, else the day).
std::string deviceLinkRequestTime(std::chrono::system_clock::time_point createdAt,
                                  std::chrono::system_clock::time_point now);

}  // namespace quelvo

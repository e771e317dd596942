#pragma once
// A gift's delivery moment as the user picks it: a local calendar day and a time of day.
#include <chrono>

#include "widgets/date_picker.h"

namespace quelvo {

// The local calendar day a moment falls on.
CivilDate giftLocalDay(std::chrono::system_clock::time_point time);
// The local hour and minute of a moment.
TimeOfDay giftLocalTimeOfDay(std::chrono::system_clock::time_point time);
// The local moment of that day at that time; the zone says whether summer time applies.
std::chrono::system_clock::time_point giftLocalMoment(CivilDate day, TimeOfDay time);

}  // namespace quelvo

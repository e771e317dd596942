#pragma once
// Money amounts cut down to whole cents, never rounded up (a balance must not read higher than
// it is).
#include <string>

namespace quelvo {

// "9.99" for 9.999, "12" for 12, "0.10" for 0.1; "0" for a non-number, an infinity or 0 and below.
std::string formatMoneyFloor(double amount);

}  // namespace quelvo

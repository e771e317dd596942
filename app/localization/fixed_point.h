#pragma once
// Numbers written with a fixed count of decimals and a '.' for the point, whatever the locale GTK
// set at start (printf's "%.2f" would write "9,99" under a Russian or German one).
#include <string>

namespace quelvo {

// printf's "%.<places>f" in the C locale: "9.99", "12", "-0.5"; places from 0 to 20.
std::string fixedPoint(double value, int places);

}  // namespace quelvo

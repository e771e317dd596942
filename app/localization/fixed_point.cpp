#include "localization/fixed_point.h"

#include <glib.h>

#include <algorithm>
#include <string>

namespace quelvo {

std::string fixedPoint(double value, int places) {
  const std::string format = "%." + std::to_string(std::clamp(places, 0, 20)) + "f";
  // Room for the 309 digits of the largest double, its sign, point and decimals.
  char buffer[G_ASCII_DTOSTR_BUF_SIZE + 340];
  return g_ascii_formatd(buffer, sizeof buffer, format.c_str(), value);
}

}  // namespace quelvo

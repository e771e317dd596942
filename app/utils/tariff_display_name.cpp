/*
 * Shortens one exact shared-tariff label for display and copies any other label through untrimmed.
 */
#include "utils/tariff_display_name.h"

#include "models/lenient_text.h"

namespace quelvo {

std::string sharedTariffDisplayLabel(std::string_view label, bool isShared) {
  if (isShared && trimText(label) == "SHARED VPN") return "SHARED";
  return std::string(label);
}

}  // namespace quelvo

#pragma once
// How the free tariff states its terms: the fact chips and notes, the fair-use line with the
// terms of use, and the three-tariff comparison.
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/free_vpn_capabilities.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr double kFreeComparisonTableWidth = 440;

std::string freeRateText(const FreeVpnLimits* limits);
std::string freeDevicesText(const FreeVpnLimits* limits);
std::vector<std::string> freeFactChips(const FreeVpnLimits* limits);
// The site's terms of use in the interface language; every failure is swallowed.
Task<void> openFreeTerms();
// The terms' address: the site, the language prefix and "/terms-of-use".
std::string freeTermsUrl(const std::string& languageCode);

Widget FreeFactsBlock(std::optional<FreeVpnLimits> limits, bool showChips);
Widget FreeFairUseLine(std::optional<FreeVpnLimits> limits);

struct FreeTariffComparisonOptions {
  std::optional<FreeVpnLimits> limits;
  std::optional<std::string> sharedPrice, personalPrice;
};
Widget FreeTariffComparison(FreeTariffComparisonOptions o);

}  // namespace quelvo

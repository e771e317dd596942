#pragma once
// The three small pill badges of the location picker: recommended, trouble from Russia, works
// from Russia; and the one rule of when the picker shows which, from the catalogue's
// "recommended", "ru_warning" and "ru_reach".
#include <optional>

#include "models/vpn_package_model.h"
#include "widgets/element.h"

namespace quelvo {

// Compact: one line cut with an ellipsis (for large text scales).
Widget RecommendedBadge(bool compact = false);
Widget RuWarningBadge();
Widget RuOkBadge();

// Above this text scale the recommended badge is compact.
inline constexpr double kRecommendedCompactAbove = 1.15;

// Where in the picker a place is drawn.
enum class LocationBadgePlace { country, city, chosenCity };

struct LocationBadgeFacts {
  LocationBadgePlace place = LocationBadgePlace::country;
  bool recommended = false;  // the country's flag (countries only)
  bool russia = false;
  bool ruWarning = false;  // the country's, or the city's default package's
  // The country's "ru_reach" is "ok" or "partial", or the city's default package works from
  // Russia; false for a city without a default package.
  bool reachesFromRussia = false;
  bool hasPackage = true;  // cities: a default package exists
};

struct LocationBadges {
  std::optional<bool> recommended;  // shown, and whether compact
  bool ruWarning = false;
  bool ruOk = false;
  bool operator==(const LocationBadges&) const = default;
};

LocationBadges locationBadges(const LocationBadgeFacts& facts, double textScale);

// The facts of a catalogue country row, of a city row (by its default package) and of the city
// chosen under the summary.
LocationBadgeFacts countryBadgeFacts(const VpnCountry& country);
LocationBadgeFacts cityBadgeFacts(const VpnCountry& country,
                                  const std::optional<VpnPackage>& package, bool chosen = false);

}  // namespace quelvo

#pragma once
// The place a new order starts on when the user has picked none: the fastest city abroad with a
// fresh round-trip time, or, when every city abroad failed its probe and only a home city
// answered, a direct plan from that home city to the first (recommended first) exit abroad.
#include <optional>
#include <vector>

#include "pages/change_location/change_location_page_state.h"

namespace quelvo {

struct MeasuredPick {
  PlaceChoice select;
  // Empty: only the selection changes. Else the picks of a direct plan (home city, then exit).
  std::vector<PlaceChoice> plannedPicks;
};

class MeasuredLocationPick {
 public:
  // Nothing when no fresh time decides, the times are still being measured, or the fastest city
  // abroad is the one selected already.
  static std::optional<MeasuredPick> choose(const std::vector<VpnCountry>& countries,
                                            const std::optional<VpnCountry>& country,
                                            const std::optional<VpnCity>& city);
  // The user's own country, or one with the "ru" flag.
  static bool isHomeCountry(const VpnCountry& country);
  static bool hasRuFlag(const VpnCountry& country);
};

}  // namespace quelvo

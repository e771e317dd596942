/*
 * Turns the round-trip times recorded for the catalogue into a starting place. choose() first
 * makes sure that something abroad can be probed and that no measurement is still due. It then
 * scans the cities once, keeping the fastest home and the fastest away candidate. An away
 * candidate settles the matter; the home one counts only after the packages abroad have failed.
 */
#include "pages/change_location/measured_location_pick.h"

#include <algorithm>

#include "features/best_location/location_rtt_label.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "models/place_text.h"

namespace quelvo {

namespace {
constexpr auto kFreshRtt = std::chrono::seconds(600);
}  // namespace

bool MeasuredLocationPick::hasRuFlag(const VpnCountry& country) {
  return lowerAscii(place_text::trimmed(country.flag)) == "ru";
}

bool MeasuredLocationPick::isHomeCountry(const VpnCountry& country) {
  return country.clientCountry || hasRuFlag(country);
}

std::optional<MeasuredPick> MeasuredLocationPick::choose(const std::vector<VpnCountry>& countries,
                                                         const std::optional<VpnCountry>& country,
                                                         const std::optional<VpnCity>& city) {
  std::vector<VpnPackage> abroad;
  for (const auto& each : countries)
    if (!isHomeCountry(each))
      abroad.insert(abroad.end(), each.packages.begin(), each.packages.end());
  const bool probeable = std::any_of(abroad.begin(), abroad.end(), [](const VpnPackage& p) {
    return HttpsLocationProbe::targetFor(p).has_value();
  });
  // Deciding while a measurement is still due could favour a city merely because it answered
  // early.
  if (!probeable || !PickerRttRefresher::due(countries, std::nullopt).empty()) return std::nullopt;

  struct Best {
    VpnCountry country;
    VpnCity city;
    int64_t ms;
  };
  std::optional<Best> home;
  std::optional<Best> away;
  for (const auto& each : countries) {
    for (const auto& place : each.cities()) {
      if (!place.defaultPackage()) continue;
      const auto row = LocationRttLabel::ofPackages(place.packages);
      if (!row || row->age() > kFreshRtt) continue;
      auto& best = isHomeCountry(each) ? home : away;
      // Strictly less, so of two cities at 40 ms the one listed first stays.
      if (!best || row->ms < best->ms) best = Best{each, place, row->ms};
    }
  }
  if (away) {
    if (country && country->id == away->country.id && city && city->cityId == away->city.cityId)
      return std::nullopt;
    return MeasuredPick{.select = PlaceChoice{away->city, away->country}, .plannedPicks = {}};
  }
  // A stale or missing time also leaves `away` empty, so failure abroad has to be confirmed
  // separately before starting from home.
  if (!home || !PickerRttRefresher::allFailed(abroad)) return std::nullopt;
  std::optional<PlaceChoice> exit;
  // Two passes, so a recommended country late in the list still beats an unrecommended one at its
  // head.
  for (bool recommended : {true, false}) {
    for (const auto& each : countries) {
      if (isHomeCountry(each) || each.recommended != recommended) continue;
      if (auto place = each.defaultCity()) {
        exit = PlaceChoice{*place, each};
        break;
      }
    }
    if (exit) break;
  }
  if (!exit) return std::nullopt;
  const PlaceChoice start{home->city, home->country};
  return MeasuredPick{.select = start, .plannedPicks = {start, *exit}};
}

}  // namespace quelvo

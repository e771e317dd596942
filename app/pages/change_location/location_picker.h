#pragma once
// The list from which a country and a city of the catalogue are chosen: a search field over every
// catalogue name, the countries (an anchor first, then recommended ones, then the rest), search
// results, and a summary of the selected place with its city choice. Round-trip times are
// measured in the background while it is shown. It never changes the selection itself: it reports
// a choice and the owner passes the new ids back.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/best_location_result.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "models/vpn_package_model.h"
#include "widgets/element.h"

namespace quelvo {

struct LocationPickerArgs {
  std::vector<VpnCountry> countries;
  std::optional<std::string> selectedCountryId;
  std::optional<std::string> selectedCityId;
  std::function<void(const VpnCountry&, const VpnCity&)> onSelected;
  // When given, the find-best card shows and its tap runs this.
  std::function<void()> onFindBest;
  // A kept best-location result, named on that card.
  std::optional<LocationLatency> keptBest;
  std::function<Widget(const VpnCountry&, const std::optional<VpnCity>&)> rttLabel;
  // Nothing turns measuring off.
  ProbeFactory rttProbe = nullptr;
  std::function<void()> onRttMeasured;
};

class LocationPicker : public StatefulWidget {
 public:
  explicit LocationPicker(LocationPickerArgs a) : args(std::move(a)) {}
  LocationPickerArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "LocationPicker"; }
};

// The countries a picker lists, in its order: those with a default city, the anchor first, then
// recommended ones, each group by display name.
std::vector<VpnCountry> pickerCountryOrder(const std::vector<VpnCountry>& countries,
                                           const std::optional<std::string>& anchorCountryId,
                                           const std::string& language);

}  // namespace quelvo

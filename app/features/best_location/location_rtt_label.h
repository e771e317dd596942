#pragma once
// What a picker row shows for its location's round-trip time: the last known value (coloured by
// speed, dimmed with a second line when old or being re-measured), or a short status note.
#include <optional>
#include <string>
#include <vector>

#include "models/vpn_package_model.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "widgets/widget.h"

namespace quelvo {

constexpr auto kRttAgeShownAfter = std::chrono::seconds(600);
constexpr double kRttDimmedOpacity = 0.6;
constexpr double kRttNoteMaxWidth = 72;

class LocationRttLabel : public StatelessWidget {
 public:
  LocationRttLabel(LocationRtt rtt, bool refreshing, Key key);

  LocationRtt rtt;
  bool refreshing = false;

  Widget build(BuildContext& context) const override;

  static Widget forLocation(const VpnCountry& country, const std::optional<VpnCity>& city);
  static std::optional<LocationRtt> ofPackages(const std::vector<VpnPackage>& packages);
  static Widget noteOf(const std::vector<VpnPackage>& packages,
                       const std::optional<LocationRtt>& row, const std::string& keyText);
  static std::optional<std::string> ageText(const LocationRtt& row);
  // Green up to 60 ms, amber up to 150 ms, blue-grey above.
  static Color speedColor(int64_t ms);
};

class LocationRttStatusNote : public StatelessWidget {
 public:
  LocationRttStatusNote(std::string textKey, Key key);

  std::string textKey;

  Widget build(BuildContext& context) const override;
};

}  // namespace quelvo

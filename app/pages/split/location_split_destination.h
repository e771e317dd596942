#pragma once
// The choices of the location split page: one option (`Destination`), the collapsed field that
// shows a choice and opens the destination picker, and the two bottom sheets (destinations and
// presets to add as rules).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/location_split_config.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

// From this many options on, the destination picker has a search field.
inline constexpr size_t kDestinationSearchFrom = 8;
// Both sheets take this share of the window, inside the safe area.
inline constexpr double kSplitSheetHeightFraction = 0.75;
inline constexpr double kSplitSheetRadius = 24;

struct Destination {
  std::string value;  // "" (entry: off), "direct", "block", "vpn" or a service id
  std::string label;
  IconData icon;
  bool enabled = true;
  bool danger = false;
  std::optional<std::string> hint;
  std::optional<std::string> warning;
  ActiveServicePtr service;
};

struct DestinationFieldOptions {
  Key key;
  std::vector<Destination> destinations;  // not empty
  std::string value;
  bool enabled = true;
  std::function<void(const std::string&)> onChanged;
  std::function<void(ActiveServicePtr)> onOpenSettings;
  std::optional<std::string> currentServiceId;
  bool placeholder = false;  // the value is empty and asks for a choice
  bool showRequired = false;
};

class DestinationField : public StatelessWidget {
 public:
  explicit DestinationField(DestinationFieldOptions o) : o(std::move(o)) {}
  DestinationFieldOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "DestinationField"; }
  // The first option with the field's value, else the first option.
  const Destination& current() const;
};
Widget MakeDestinationField(DestinationFieldOptions options);

// Opens the destination picker and hands every picked value to onChanged, also the current one.
Task<void> pickDestination(BuildContext& context, DestinationFieldOptions options);
// The preset picker: the picked preset's id, or nothing.
Task<std::optional<std::string>> pickPreset(BuildContext& context,
                                            std::vector<TrafficPreset> presets);

// The options the picker lists for a lower-cased query (all of them for an empty one). Both
// sides are lower-cased over all of Unicode: place and preset names come in every language.
std::vector<Destination> destinationsMatching(const std::vector<Destination>& all,
                                              std::string_view query);
// The presets whose name, names and id contain the lower-cased query.
std::vector<TrafficPreset> presetsMatching(const std::vector<TrafficPreset>& all,
                                           std::string_view query);
// A composed preset is always pickable, a catalogue one only with networks.
bool presetPickable(const TrafficPreset& preset);
// Whether a destination row offers its service's settings.
bool destinationHasGear(const Destination& d, const std::optional<std::string>& currentServiceId);

// The service's place as the destination rows show it: country, then " · " and the city.
std::string _placeName(const ActiveService& service, std::string_view languageCode);

}  // namespace quelvo

#pragma once
// The account's location split configuration: which entry service carries the split, where each
// traffic preset's traffic goes, where all other traffic goes, and the per-application groups the
// desktop keeps with it. Read strictly: a member of the wrong type makes the whole record
// unreadable (RecordTypeError). One writer with a fixed key order, so equal records give equal
// text (the save skip compares it).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_route_preset.h"
#include "models/record_json.h"

namespace quelvo {

// A named set of networks and domains that a rule routes: "country:RU" from the backend's
// catalogue, or "custom:..." composed on this device.
struct TrafficPreset {
  std::string id;
  std::string name;
  std::map<std::string, std::string> names;  // language code -> name
  std::vector<std::string> networks;         // CIDR
  std::vector<std::string> domains;
  int64_t networkCount = 0;  // the catalogue's prefix count; 0 for composed presets

  // "id" and "name" are required text.
  static TrafficPreset fromJson(const RecordJson& object);
  // All six keys.
  RecordJson toJson() const;
  // "id", "name", "networks", "domains": the form a configuration carries.
  RecordJson toShortJson() const;

  std::string localizedName(std::string_view languageCode) const;

  bool operator==(const TrafficPreset&) const = default;
};

// Where one preset's traffic goes: "direct", "block" or a service id.
struct TrafficRule {
  std::string presetId;
  std::string destination;

  // Both members are required text.
  static TrafficRule fromJson(const RecordJson& object);
  RecordJson toJson() const;

  bool operator==(const TrafficRule&) const = default;
};

struct LocationSplitConfig {
  int64_t revision = 0;
  std::string entryServiceId;  // empty: split is off
  std::string others = "direct";
  std::vector<TrafficPreset> presets;
  std::vector<TrafficRule> rules;
  // Kept apart from empty lists: only a record that had the key writes it back.
  std::optional<std::vector<std::string>> appDestinations;
  std::optional<std::vector<AppRoutePreset>> appPresets;

  static LocationSplitConfig fromJson(const RecordJson& object);
  RecordJson toJson() const;

  bool operator==(const LocationSplitConfig&) const = default;
};

}  // namespace quelvo

#pragma once
// What split routing keeps on this device for each account: the per-device-only switch and the
// local copies of the location split configuration, the relay rules and the free tariff's split
// rules. A write goes to the plain key, then to the key scoped to the access-token owner. A
// signed-in owner reads only its own scoped key, never the plain one, which holds whatever account
// wrote last on this device; the plain key is read only while there is no owner.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "models/location_split_config.h"
#include "models/record_json.h"
#include "services/prefs/prefs.h"

namespace quelvo {

inline constexpr std::string_view kSplitPerDeviceOnlyKey = "split_tunnel_per_device_only";
inline constexpr std::string_view kSplitLocalLocationConfigKey =
    "split_tunnel_local_location_config";
inline constexpr std::string_view kSplitLocalRelayRulesKey = "split_tunnel_local_relay_rules";
inline constexpr std::string_view kSplitLocalFreeSplitRulesKey =
    "split_tunnel_local_free_split_rules";

// The base key, ":" and the trimmed owner; the base key itself for an empty owner.
std::string scopedSplitPrefKey(std::string_view baseKey, std::string_view owner);

// Off when nothing is stored.
bool isSplitTunnelPerDeviceOnly(const Prefs& prefs, std::string_view owner);
// Every write answers whether both keys reached the store.
Task<bool> setSplitTunnelPerDeviceOnly(Prefs& prefs, std::string owner, bool on);

// Nothing when the text is absent, empty, not JSON, not an object or not a configuration.
std::optional<LocationSplitConfig> readLocalLocationSplitConfig(const Prefs& prefs,
                                                                std::string_view owner);
Task<bool> writeLocalLocationSplitConfig(Prefs& prefs, std::string owner,
                                         const LocationSplitConfig& config);

// The stored text undecoded, the empty text included.
std::optional<std::string> readLocalRelayRulesRaw(const Prefs& prefs, std::string_view owner);
Task<bool> writeLocalRelayRulesRaw(Prefs& prefs, std::string owner, std::string text);

// The objects of a stored list, in order; nothing when absent, empty or not a list.
std::optional<std::vector<RecordJson>> readLocalFreeSplitRules(const Prefs& prefs,
                                                               std::string_view owner);
Task<bool> writeLocalFreeSplitRules(Prefs& prefs, std::string owner,
                                    const std::vector<RecordJson>& rules);

}  // namespace quelvo

#pragma once
// How a one-click preset meant for the VPN picks its service: a foreign one before a domestic one.
#include <optional>
#include <string>

#include "models/active_service.h"
#include "models/location_split_config.h"

namespace quelvo {

// The service's flag, trimmed and lower-cased, is "ru".
bool _domestic(const ActiveService& service);
// The first foreign service, else the first one; none for an empty list.
std::optional<std::string> pickViaVpnPresetDestination(const ActiveServiceList& services);
// Puts the rule (presetId, destination) first, replacing the preset's other rules: others when it
// is a foreign owned service, else the entry when foreign, else the picked service, else the entry
// or "direct".
void applyViaVpnOneClickRule(LocationSplitConfig& config, const std::string& presetId,
                             const ActiveServiceList& owned);

}  // namespace quelvo

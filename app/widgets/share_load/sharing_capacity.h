#pragma once
// How many devices a shared service's premium keys allow when its keys are counted per device in a
// rolling window: the rule behind the capacity calculator of the share-load card.
#include <cstdint>
#include <optional>
#include <string_view>

#include "models/share_load.h"

namespace quelvo {

inline constexpr const char* kSharingCapacitySemantics = "distinct_non_revoked_keys_rolling_24h";
inline constexpr int64_t kSharingCapacityMaxDevices = 10'000;

// Only for keys counted as kSharingCapacitySemantics, with a window and a key limit above 0.
bool sharingCapacityShown(const ShareLoad& load);
// The typed device count as an integer (0 when it is not one).
int64_t sharingCapacityDevices(std::string_view text);
// ceil(devices / key limit) for 1..10,000 devices; none otherwise or when not shown.
std::optional<int64_t> sharingCapacitySlots(const ShareLoad& load, std::string_view text);

}  // namespace quelvo

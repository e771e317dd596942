#pragma once
// The sheet in which the location of one slot of a one-time order is picked.
#include <optional>
#include <vector>

#include "foundation/task.h"
#include "models/vpn_package_model.h"
#include "widgets/element.h"

namespace quelvo {

struct SlotLocationPick {
  VpnCity city;
  VpnCountry country;
};

// The picked city and its country, or nothing when the sheet is closed. n counts from 1.
Task<std::optional<SlotLocationPick>> showSlotLocationPicker(BuildContext& context,
                                                             std::vector<VpnCountry> countries,
                                                             int n);

}  // namespace quelvo

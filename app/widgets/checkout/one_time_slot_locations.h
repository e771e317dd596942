#pragma once
// The slots of a one-time order of several VPNs, one row each: the first rows hold the locations
// the purchase started from and are fixed; every further row picks or clears its own location.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "widgets/element.h"

namespace quelvo {

// Display names in the interface language and a two-letter country code.
struct OneTimeSlotRow {
  std::string city;
  std::string country;
  std::string flag;
};

struct OneTimeSlotLocationsOptions {
  std::vector<std::optional<OneTimeSlotRow>> rows;
  size_t fixedCount = 0;  // rows below this index are fixed
  std::function<void(size_t)> onPick;
  std::function<void(size_t)> onRemove;
};

class OneTimeSlotLocations : public StatelessWidget {
 public:
  OneTimeSlotLocationsOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "OneTimeSlotLocations"; }
};
Widget MakeOneTimeSlotLocations(OneTimeSlotLocationsOptions options);

// "country" alone when the city is empty or the same, else "country · city".
std::string oneTimeSlotLabel(const OneTimeSlotRow& row);

}  // namespace quelvo

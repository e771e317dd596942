#pragma once
// The round flag of a service's place: the country's flag in a circle, or the place's initial on
// a dark disc when there is no two-letter country code.
#include <optional>
#include <string>

#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/signal_colors.h"

namespace quelvo {

// The dark disc behind a place without a flag, and the colour of the mark drawn on it.
inline constexpr Color kPlaceDiscFill = Color::argb(0xFF17294A);
inline constexpr Color kPlaceMarkColor = signal_colors::quietBlue;

struct ServicePlaceFlagOptions {
  Key key;
  std::optional<std::string> countryCode;
  std::string name;
  double size = 24;
  bool dimmed = false;  // drawn at 55 % opacity
};
class ServicePlaceFlagWidget : public StatelessWidget {
 public:
  ServicePlaceFlagOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "ServicePlaceFlag"; }
};
Widget ServicePlaceFlag(ServicePlaceFlagOptions options);

// The asset of the round flag of a two-letter code (the square variant, cut to a circle).
std::string roundFlagAsset(const std::string& countryCode);
// The letter shown without a flag: the trimmed name's first character, or "?" for a blank name
// (upper-cased when drawn).
std::string placeInitial(const std::string& name);

}  // namespace quelvo

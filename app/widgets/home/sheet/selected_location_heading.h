#pragma once
// The large place title of the selected service at the top of the location sheet: flag, title
// and a chevron that tells whether the sheet is open, with the city and label under it.
#include <functional>
#include <string>

#include "models/service_location_label.h"
#include "widgets/element.h"

namespace quelvo {

struct SelectedLocationHeadingOptions {
  Key key;
  double titleSize = 24;
  ServiceLocationLabel label;
  std::string fallbackTitle;  // for a blank country text
  std::function<void()> onTap;
  bool expanded = false;
};
class SelectedLocationHeadingWidget : public StatelessWidget {
 public:
  SelectedLocationHeadingOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "SelectedLocationHeading"; }
};
Widget SelectedLocationHeading(SelectedLocationHeadingOptions options);

}  // namespace quelvo

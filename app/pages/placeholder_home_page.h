#pragma once
// The home page until the home screen exists: the product name on the application's background.
#include "widgets/element.h"

namespace quelvo {

class PlaceholderHomePage : public StatelessWidget {
 public:
  Widget build(BuildContext& context) const override;
};
Widget PlaceholderHome();

// A page for a pending link whose own page does not exist yet: its name and a way back.
Widget PlaceholderLinkPage(std::string routeName);

}  // namespace quelvo

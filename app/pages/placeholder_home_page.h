#pragma once
// The home page until the home screen exists: the product name on the application's background,
// and, while signed in, a way to log out.
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

class PlaceholderHomePage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
Widget PlaceholderHome();

// A page for a pending link whose own page does not exist yet: its name and a way back.
Widget PlaceholderLinkPage(std::string routeName);

}  // namespace quelvo

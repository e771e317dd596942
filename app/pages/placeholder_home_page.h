#pragma once
// The home page until the home screen exists: the product name on the application's background.
// Signed out it offers sign-in and sign-up, and opens the login page once each time it turns
// signed out while shown (at start and after a sign-out); signed in it shows the account's e-mail
// address and the settings button that opens the settings hub.
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

class PlaceholderHomePage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "PlaceholderHomePage"; }
};
Widget PlaceholderHome();

// A page for a pending link whose own page does not exist yet: its name and a way back.
Widget PlaceholderLinkPage(std::string routeName);

}  // namespace quelvo

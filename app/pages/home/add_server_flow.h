#pragma once
// Adding a server from home: the purchase or the change-location page in its add-server mode
// (after sign-in when signed out), then a reload of the services and a fresh list epoch.
#include <functional>
#include <optional>

#include "pages/home/home_context.h"
#include "utils/seam.h"

namespace quelvo {

struct AddServerSeams {
  // Opens the purchase on its shared tab (openPurchaseEntry, source "home").
  Seam<Task<void>()> openSharedPurchase;
  // Pushes "Login Page" and answers whether the user signed in.
  Seam<Task<bool>()> signIn;
  // Pushes "Add New Server Page" and completes when it closes.
  Seam<Task<void>(AccountRequestScope)> openAddServerPage;

  AddServerSeams();
  static void resetForTest();
};
AddServerSeams& addServerSeams();

class AddServerFlow {
 public:
  explicit AddServerFlow(HomeContext& context) : ctx_(context) {}

  Task<void> _addNewServer(bool initialSharedTab = false);

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo

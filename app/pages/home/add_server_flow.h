#pragma once
// Adding a server from home: the purchase or the change-location page in its add-server mode
// (after sign-in when signed out), then a reload of the services and a fresh list epoch.
#include <functional>
#include <optional>

#include "pages/change_location/change_location_page.h"
#include "pages/home/home_context.h"
#include "services/purchase_entry.h"
#include "utils/seam.h"

namespace quelvo {

struct AddServerSeams {
  // Opens the purchase on its shared tab (openPurchaseEntry, source "home").
  Seam<Task<void>(BuildContext* context, Alive alive, PurchaseEntry entry)> openSharedPurchase;
  // Opens "Login Page" and answers whether the user signed in.
  Seam<Task<bool>(BuildContext* context)> signIn;
  // Pushes the change-location page in its add-server mode under "Add New Server Page" and
  // completes when it closes.
  Seam<Task<void>(BuildContext* context, ChangeLocationArgs args)> openAddServerPage;

  AddServerSeams();
  static void resetForTest();
};
AddServerSeams& addServerSeams();

class AddServerFlow {
 public:
  explicit AddServerFlow(HomeContext& context) : ctx_(context) {}

  Task<void> _addNewServer(bool initialSharedTab = false);
  // The add-server mode: a fresh scope, the free offer and whether the selection is shared.
  ChangeLocationArgs _addServerArgs() const;

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo

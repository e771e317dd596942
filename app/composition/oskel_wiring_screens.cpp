// The pages the assistant's screen cards open, built from what the workspace hands over: the
// account it acted for and its navigation test.
#include "composition/oskel_wiring.h"
#include "features/oskel/oskel_seams.h"
#include "pages/change_location/change_location_page.h"
#include "pages/payment_history/oskel_transactions_page.h"
#include "pages/purchase/subscription_page.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/split_tunneling_page.h"
#include "pages/settings_page.h"
#include "pages/split/location_split_page.h"
#include "services/my_vpn/my_vpn.h"
#include "utils/page_registry.h"
#include "utils/support_route.h"

namespace quelvo {
namespace {

// The location split editor from its three loads; a load's failure is thrown to the workspace.
Task<Widget> oskelWiringLocationSplitPage(AccountRequestScope scope,
                                          std::function<bool()> isCurrent) {
  auto loading = loadLocationSplitEditor(std::move(scope), std::move(isCurrent));
  std::optional<LocationSplitPageArgs> args = co_await loading;
  if (!args) co_return nullptr;
  args->applyTimeout = kLocationSplitApplyTimeout;
  co_return MakeLocationSplitPage(std::move(*args));
}

Widget oskelWiringScreenPage(OskelScreenArgs args) {
  const std::string& screen = args.screen;
  if (screen == "transactions") return pages().build(kPaymentHistoryRoute);
  if (screen == "support")
    return pages().build<SupportPageArgs>(
        kSupportPageRoute, {.source = "app_oskel", .category = SupportCategory::connection});
  if (screen == "language") return pages().build(kChangeLanguagePageRoute);
  if (screen == "split_tunneling") return MakeSplitTunnelingPage();
  if (screen == "account")
    // Signing out there stops the tunnel of the account that left.
    return MakeSettingsPage([] { spawn(MyVPN::disconnect(), "oskel sign-out stop"); });
  if (screen == "catalog" || screen == "best_location") {
    const std::function<bool()> test = args.isCurrent;
    return MakeChangeLocationPage(
        {.accountScope = args.scope,
         .isCurrent = [test]() -> std::optional<bool> { return !test || test(); },
         .findBestAtOnce = screen == "best_location"});
  }
  return nullptr;
}

}  // namespace

void installOskelScreenPages() {
  oskelSeams().screenPage.install(&oskelWiringScreenPage);
  oskelSeams().servicePage.install(
      [](ActiveServicePtr service) { return MakeServerSettingsPage(std::move(service)); });
  oskelSeams().purchasePage.install([](OskelPurchasePreset preset) {
    return MakeSubscriptionPage({.accountScope = preset.scope,
                                 .package = std::move(preset.package),
                                 .countryId = std::move(preset.countryId),
                                 .cityId = std::move(preset.cityId),
                                 .termMonths = preset.termMonths});
  });
  oskelSeams().locationSplitPage.install(&oskelWiringLocationSplitPage);
}

}  // namespace quelvo

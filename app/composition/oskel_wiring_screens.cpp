// The pages the assistant's screen cards open, each under its screen's name, built from what the
// workspace hands over: the account it acted for, its navigation test and what the card found.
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
#include "utils/app_routes.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

// The location split editor's arguments from its three loads; a load's failure is thrown to the
// workspace.
Task<std::any> oskelWiringLocationSplitLoad(AccountRequestScope scope,
                                            std::function<bool()> isCurrent) {
  auto loading = loadLocationSplitEditor(std::move(scope), std::move(isCurrent));
  std::optional<LocationSplitPageArgs> args = co_await loading;
  if (!args) co_return std::any();
  args->applyTimeout = kLocationSplitApplyTimeout;
  co_return std::any(std::move(*args));
}

Widget oskelWiringLocationPage(const OskelScreenArgs& args) {
  const std::function<bool()> test = args.isCurrent;
  return MakeChangeLocationPage(
      {.accountScope = args.scope,
       .isCurrent = [test]() -> std::optional<bool> { return !test || test(); },
       .findBestAtOnce = args.screen == "best_location"});
}

}  // namespace

void installOskelPages(PageRegistry& registry) {
  registry.alias(kOskelLoginRoute, kLoginPageRoute);
  registry.add<OskelScreenArgs>(kOskelTransactionsRoute, [](const OskelScreenArgs&) {
    return pages().build(kPaymentHistoryRoute);
  });
  registry.add<OskelScreenArgs>(kOskelSupportRoute, [](const OskelScreenArgs&) {
    return pages().build<SupportPageArgs>(
        kSupportPageRoute, {.source = "app_oskel", .category = SupportCategory::connection});
  });
  registry.add<OskelScreenArgs>(kOskelLanguageRoute, [](const OskelScreenArgs&) {
    return pages().build(kChangeLanguagePageRoute);
  });
  // The settings' own route: the same page, with or without a card's arguments.
  registry.add<OskelScreenArgs>(kSplitTunnelingRoute,
                                [](const OskelScreenArgs&) { return MakeSplitTunnelingPage(); });
  registry.add<OskelScreenArgs>(kOskelAccountRoute, [](const OskelScreenArgs&) {
    // Signing out there stops the tunnel of the account that left.
    return MakeSettingsPage([] { spawn(MyVPN::disconnect(), "oskel sign-out stop"); });
  });
  registry.add<OskelScreenArgs>("best_location", &oskelWiringLocationPage);
  // A card naming a package opens its purchase; one without, the location page.
  registry.add<OskelScreenArgs>(kOskelCatalogRoute, [](const OskelScreenArgs& args) {
    if (!args.preset) return oskelWiringLocationPage(args);
    const OskelPurchasePreset& preset = *args.preset;
    return MakeSubscriptionPage({.accountScope = preset.scope,
                                 .package = preset.package,
                                 .countryId = preset.countryId,
                                 .cityId = preset.cityId,
                                 .termMonths = preset.termMonths});
  });
  registry.add<OskelScreenArgs>(kOskelServicesRoute, [](const OskelScreenArgs& args) {
    return args.service ? MakeServerSettingsPage(args.service) : Widget();
  });
  registry.add<OskelScreenArgs>("location_split", [](const OskelScreenArgs& args) {
    const auto* loaded = std::any_cast<LocationSplitPageArgs>(&args.loaded);
    return loaded ? MakeLocationSplitPage(*loaded) : Widget();
  });
}

void installOskelScreenPages() {
  oskelSeams().locationSplitLoad.install(&oskelWiringLocationSplitLoad);
}

}  // namespace quelvo

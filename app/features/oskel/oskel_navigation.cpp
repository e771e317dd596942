// A card that opens a screen: what its page needs is found (some only after a load), the action
// completed and the page opened on the root navigator by the screen's name. Work that outlives the
// workspace, the account or the conversation it started in ends without a word.
#include <algorithm>

#include "features/oskel/oskel_models.h"
#include "features/oskel/oskel_seams.h"
#include "features/oskel/oskel_workspace.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "services/my_purch/my_purch.h"
#include "services/startup/startup_seams.h"
#include "utils/app_routes.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "utils/pricing_duration.h"
#include "widgets/navigator.h"
#include "widgets/notice_impression.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Logger kOskelNavigationLog("OSKEL", "\u26A0\uFE0F");
constexpr Duration kOskelRestoreNoticeDuration{8000};

// The one listed service with the id, none when the account lists none or several.
Task<ActiveServicePtr> oskelNavigationService(std::string id, AccountRequestScope scope,
                                              std::function<bool()> test) {
  // The service API takes an ownership test that may also answer "unknown"; this wrapper always
  // returns a definite yes or no, taken from the caller's test at the moment it is asked.
  const OwnerTest owner = [test]() -> std::optional<bool> { return test(); };
  auto reading = ActiveServicesApi::getActiveServices({.accountScope = scope, .isCurrent = owner});
  const DataOrFailure<ActiveServiceList> services = co_await reading;
  // The test is asked again because the workspace, account or conversation may have changed while
  // the request was waiting. A stale, failed or valueless answer all give null, so the caller must
  // run its own test to tell them apart.
  if (!test() || !services.isSuccess() || !services.value()) co_return nullptr;
  ActiveServicePtr found;
  int matches = 0;
  // The loop goes on after the first hit so that a repeated id is noticed: if two listed services
  // have the id "7", matches ends at 2 and the result is null, not the first of them.
  for (const ActiveServicePtr& service : *services.value()) {
    if (!service || service->id != id) continue;
    if (++matches == 1) found = service;
  }
  co_return matches == 1 ? found : nullptr;
}

// The action is taken by value because the coroutine outlives the call that started it. `state` is
// a plain pointer, so after every co_await the code asks test() before touching it again; keep
// that order when adding a step that waits.
Task<void> oskelNavigateRun(_OskelWorkspaceState* state, Alive alive, OskelAction action) {
  OskelController& c = oskelController();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const std::function<bool()> test = state->_stillCurrent(alive, scope, true);
  if (!test() || !navigatorOfKey(oskelNavigatorKey())) co_return;
  // A missing "screen" reads as JSON null, so it ends at the next check just like a number or an
  // object would. These early exits show no message and leave the action uncompleted.
  const nlohmann::json screenValue = action.parameters.value("screen", nlohmann::json());
  if (!screenValue.is_string()) co_return;
  const std::string screen = screenValue.get<std::string>();
  if (std::find(kOskelScreens.begin(), kOskelScreens.end(), screen) == kOskelScreens.end())
    co_return;
  const std::optional<std::string> serviceId = oskelParameterText(action.parameters, "service_id");
  // Neither case needs a page from the registry: the workspace gives way and the navigator goes
  // back to its first route. "services" with a service id is handled further down, since that one
  // service has to be found first.
  if (screen == "home" || (screen == "services" && !serviceId)) {
    c.completeLocal(action, scope);
    state->_revealNavigation();
    navigatorOfKey(oskelNavigatorKey())->popUntilFirst();
    co_return;
  }
  // _restorePurchases returns no outcome, so the action is completed after the wait whether or not
  // anything was restored; the user learns the result from the snack bar.
  if (screen == "restore_purchases") {
    auto restoring = state->_restorePurchases();
    co_await restoring;
    if (test()) c.completeLocal(action, scope);
    co_return;
  }

  // The page receives the same scope and test as this run, so it can check that it still belongs
  // to them. The branches below fill in service, preset or loaded, depending on the screen.
  OskelScreenArgs args{.screen = screen, .scope = scope, .isCurrent = test};
  const std::string route = oskelScreenRoute(screen);
  // Looked up once here but judged after each load, so a missing page and a failed load lead to
  // the same error branch.
  const bool opens = pages().has(route);
  if (screen == "services") {
    auto finding = oskelNavigationService(*serviceId, scope, test);
    args.service = co_await finding;
    if (!test()) co_return;
    if (!args.service || !opens) {
      c.showError("oskel_service_unavailable");
      co_return;
    }
  } else if (screen == "catalog" && oskelParameterText(action.parameters, "package_id")) {
    // Reached when a package is named. A "catalog" action without "package_id" falls through to
    // the plain page check and opens with no preset.
    auto loading = state->_catalogPage(action.parameters, scope, test);
    const OskelCatalogAnswer answer = co_await loading;
    if (!test()) co_return;
    if (!answer.preset || !opens) {
      // The failure key is empty when the preset was found but the page is not registered, hence
      // the fallback key.
      c.showError(answer.failureKey.value_or("oskel_catalog_changed"));
      co_return;
    }
    args.preset = answer.preset;
  } else if (screen == "location_split") {
    auto loading = state->_locationSplitLoad(scope, test);
    // An empty std::any stands for failure here; the loader reports its errors that way instead of
    // throwing.
    args.loaded = co_await loading;
    if (!test()) co_return;
    if (!args.loaded.has_value() || !opens) {
      c.showError("oskel_service_unavailable");
      co_return;
    }
  } else if (!opens) {
    // A screen this program does not open: the action stays as it was.
    c.showError("oskel_unavailable");
    co_return;
  }
  // The navigator is looked up afresh, because the one seen at the start may have gone during a
  // load.
  NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
  if (!test() || !navigator) co_return;
  // Completion comes after all lookups have succeeded, so an action whose service, package or data
  // was not found is not marked as done. From here to the end nothing waits, so the test just made
  // still holds.
  c.completeLocal(action, scope);
  state->_revealNavigation();
  // The page opens in its own task, and this run ends without waiting for it.
  spawn(pages().openOn(*navigator, route, args), "oskel screen");
}

}  // namespace

// Starts the run and returns at once. The action is copied into the coroutine, and the alive token
// is taken now, so the run can tell later whether this state still exists.
void _OskelWorkspaceState::_navigate(const OskelAction& action) {
  spawn(oskelNavigateRun(this, alive(), action), "oskel navigation");
}

// Turns the ids in the parameters into a preset for the catalog page. The answer holds either a
// preset or a failure key, never both. Parameters, scope and test are passed by value because the
// coroutine needs them after its wait.
Task<OskelCatalogAnswer> _OskelWorkspaceState::_catalogPage(nlohmann::json parameters,
                                                            AccountRequestScope scope,
                                                            std::function<bool()> test) {
  // The single answer for every refusal, including a stale run; the caller tests for staleness
  // before showing the key, so no message appears then.
  const OskelCatalogAnswer changed{.preset = std::nullopt, .failureKey = "oskel_catalog_changed"};
  const std::optional<std::string> packageId = oskelParameterText(parameters, "package_id");
  if (!packageId) co_return changed;
  const OwnerTest owner = [test]() -> std::optional<bool> { return test(); };
  auto reading = PackageListApi::getFullPackageList({.accountScope = scope, .isCurrent = owner});
  const DataOrFailure<std::vector<VpnCountry>> catalogue = co_await reading;
  if (!test() || !catalogue.isSuccess() || !catalogue.value()) co_return changed;

  // The package id must name exactly one package over all countries.
  const VpnPackage* package = nullptr;
  // Both pointers refer into `catalogue`, which stays in the coroutine's frame until the answer
  // has been built. They are set together, so a found package always has its country.
  const VpnCountry* holder = nullptr;
  int matches = 0;
  for (const VpnCountry& country : *catalogue.value()) {
    for (const VpnPackage& candidate : country.packages) {
      if (candidate.id != *packageId) continue;
      if (++matches == 1) {
        package = &candidate;
        holder = &country;
      }
    }
  }
  // Zero matches means the package is gone, several mean the id is ambiguous; both are refused
  // rather than guessed.
  if (matches != 1) co_return changed;

  // Stays empty when no pricing is named, and the catalog then opens on the package without a
  // term.
  std::optional<int> termMonths;
  if (const std::optional<std::string> pricingId = oskelParameterText(parameters, "pricing_id")) {
    const auto same = [&](const Pricing& p) { return p.id == *pricingId; };
    // Requiring exactly one match also guarantees that the find_if below does not return end(),
    // which is dereferenced straight away.
    if (std::count_if(package->pricing.begin(), package->pricing.end(), same) != 1)
      co_return changed;
    // A result of zero or less is no refusal: the preset is still returned, just without a term.
    const int months = pricingDurationMonths(
        *std::find_if(package->pricing.begin(), package->pricing.end(), same));
    if (months > 0) termMonths = months;
  }
  co_return OskelCatalogAnswer{.preset = OskelPurchasePreset{.package = *package,
                                                             .countryId = holder->id,
                                                             .cityId = package->cityId(),
                                                             .termMonths = termMonths,
                                                             .scope = scope},
                               .failureKey = std::nullopt};
}

Task<std::any> _OskelWorkspaceState::_locationSplitLoad(AccountRequestScope scope,
                                                        std::function<bool()> test) {
  const Alive alive = this->alive();
  // The order matters: `alive` is asked first, so mounted() is not called on a state that has been
  // destroyed. The caller's test comes last, and all four must hold.
  const std::function<bool()> own = [this, alive, scope, test] {
    return alive && mounted() && scope.isCurrent() && test();
  };
  if (!own()) co_return std::any();
  std::string failure;
  try {
    auto loading = oskelSeams().locationSplitLoad(scope, own);
    std::any loaded = co_await loading;
    // Data that arrives after the owner has changed is dropped, so it cannot reach a page of
    // another account.
    if (!own()) co_return std::any();
    co_return loaded;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The cause goes to the debug log alone; the caller sees an empty value and shows its own error.
  kOskelNavigationLog.debug("location split unavailable: {}", failure);
  co_return std::any();
}

Task<void> _OskelWorkspaceState::_restorePurchases() {
  SnackBarHostState* host = mounted() ? snackBarsOf(context()) : nullptr;
  // The snack bar host has its own lifetime, separate from this state, so its token is kept beside
  // the pointer and checked before the pointer is used.
  const Alive shown = host ? host->alive() : Alive();
  // A restore that the workspace, the account or the conversation has moved past ends silently.
  const std::function<bool()> current =
      _stillCurrent(alive(), MyAPI::captureAccountRequestScope(), true);
  // Captures copies, because the callbacks below run while the restore is under way and both need
  // the same host and test.
  const auto tell = [host, shown, current](const std::string& text, bool failed) {
    if (!host || !shown || !current()) return;
    host->show({.key = Key("oskel-restore-result"),
                .content = NoticeImpression(
                    {.reason = failed ? "restore_failed" : "restore_result",
                     .severity = failed ? "error" : "info",
                     .presentation = "snackbar",
                     .child = Text(text, {.style = {.size = 14, .color = Colors::white}})}),
                .duration = kOskelRestoreNoticeDuration});
  };
  // An error message is shown as it arrives. A restore that finds nothing is not an error: it gets
  // a translated text with "info" severity.
  auto restoring = MyPurch::restore(
      [tell](std::string message) { tell(message, true); },
      [tell](bool restored) {
        tell(tr(restored ? "successful_restored" : "oskel_restore_nothing_found"), false);
      });
  co_await restoring;
}

}  // namespace quelvo

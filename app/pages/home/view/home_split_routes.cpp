// Home's way into the location split editor: each opening numbered, its three loads and the editor
// given up when a newer opening, an account change or the page's end overtakes them.
#include <memory>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "models/app_route_preset.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/split/location_split_page.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/my_api.h"
#include "services/split_routing/split_missing_exits.h"
#include "services/telemetry/app_action_events.h"
#include "utils/page_registry.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {
namespace {
constexpr Logger kSplitLog("HOME");
}  // namespace

// The callback holds its own share of the collected value, so it stays valid however long the
// editor keeps it. Several answers merge into one strength, which the caller reads once the editor
// is done.
std::function<void(const std::any&)> collectServiceSettingsResults(
    std::shared_ptr<SettingsResultStrength> collected) {
  return [collected](const std::any& answer) {
    *collected = mergeServiceSettingsResult(*collected, settingsResultStrengthOf(answer));
  };
}

// Leaves quietly at each point where the page, the account scope or this opening is no longer
// current, since the state can change during every wait.
Task<void> openSplitRoutes(HomePageState* home) {
  if (!home->mounted()) co_return;
  const Alive alive = home->alive();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // Taking a new serial before the first wait makes an earlier opening stale. If one holds 4 and
  // the next takes 5, the first finds 5 in the model at its next check and stops.
  const int64_t serial = ++home->model().selection._splitRoutesSerial;
  // The alive token is tested before home is touched, because the pointer may dangle once the page
  // has ended.
  auto current = [home, alive, scope, serial] {
    return alive && home->mounted() && scope.isCurrent() &&
           home->model().selection._splitRoutesSerial == serial;
  };
  if (!current()) co_return;
  auto collected = std::make_shared<SettingsResultStrength>(SettingsResultStrength::none);
  NavigatorState* navigator = navigatorOf(home->context());
  if (!navigator) co_return;
  // The navigator has its own lifetime, so its token is taken before the load and tested before it
  // is dereferenced for the push.
  const Alive shown = navigator->alive();
  std::optional<LocationSplitPageArgs> args;
  std::exception_ptr failure;
  try {
    auto loading = loadLocationSplitEditor(scope, current);
    args = co_await loading;
  } catch (...) {
    // A cancellation travels on to the caller instead of being shown as a failed load.
    rethrowIfCancelled();
    failure = std::current_exception();
  }
  if (failure) {
    // The error as the user may see it: no address, header or token reaches the screen.
    if (current())
      home->_showTunnelHealthNotice(formatErrorForUser(failure).display(), std::nullopt);
    co_return;
  }
  if (!args || !shown || !current()) co_return;
  args->onServiceSettingsResult = collectServiceSettingsResults(collected);
  args->applyTimeout = kLocationSplitApplyTimeout;
  auto pushed = pages().openOn(*navigator, kLocationSplitPageRoute, *args);
  (void)co_await pushed;
  // With no settings answer collected there is nothing to apply, and the editor may have been open
  // long enough for the page or account to change.
  if (*collected == SettingsResultStrength::none || !current()) co_return;
  auto handled = handleServerSettingsResult(home, *collected);
  co_await handled;
}

// Takes no serial, so a second call does not make the first one stale; only the page and the
// native session count here.
Task<void> openSplitMissing(HomePageState* home) {
  if (!home->mounted()) co_return;
  const Alive alive = home->alive();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // Copied before the waits, so the fallback below looks up the same service even if the watch
  // moves to another.
  const std::string id = SplitMissingExitsWatch::instance().entryServiceId;
  AppActionEvents::SplitRuleArgs event;
  if (AppRoutePreset::isServiceId(id)) event.serviceId = std::stoll(id);  // at most 18 digits
  AppActionEvents::splitRule("missing_exit_card_open", event);
  auto current = [home, alive, scope] {
    return alive && home->mounted() && scope.isCurrentNativeSession();
  };
  auto collected = std::make_shared<SettingsResultStrength>(SettingsResultStrength::none);
  std::optional<LocationSplitConfig> saved;
  bool failed = false;
  try {
    auto opening = openLocationSplitRoutes(home->context(), current,
                                           collectServiceSettingsResults(collected), scope);
    saved = co_await opening;
  } catch (...) {
    rethrowIfCancelled();
    kSplitLog.info("split editor not opened: {}", describeCurrentException().logLine());
    // A handler cannot contain co_await, so the flag carries the failure out to the branch that
    // awaits the settings page.
    failed = true;
  }
  if (!current()) co_return;
  if (failed) {
    // The entry's own settings, where the split can be fixed too; nothing when it is gone.
    const ActiveServicePtr entry = splitExitService(home->model().services._services, id);
    if (!entry) co_return;
    auto settings = openServerSettings(home, entry);
    co_await settings;
    co_return;
  }
  // Handled before the test for a saved split, so setting changes made in the editor count even
  // when no split was saved.
  if (*collected != SettingsResultStrength::none) {
    auto handled = handleServerSettingsResult(home, *collected);
    co_await handled;
  }
  // The handling above may have waited, so the page and session are tested again; without a saved
  // split the exits need no new check.
  if (!current() || !saved) co_return;
  auto checked = SplitMissingExitsWatch::instance().check(home->model().services._services, true);
  co_await checked;
}

}  // namespace quelvo

/*
 * Connects the pair entry's watch, selection migration, card and choice page with start-up, home
 * and the fixer by installing callbacks into their seams. The card's button and the fixer both
 * lead to openPairEntryChoiceFromHome, which opens the page on the options the watch has cached
 * and refreshes them once it closes. Since the account can change while that coroutine waits, it
 * asks its request scope again before it goes on.
 */
#include "pages/pair_entry/pair_entry_wiring.h"

#include <nlohmann/json.hpp>

#include "features/pair_entry/pair_entry_cards.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "features/pair_entry/pair_selection_migration.h"
#include "models/pair_entry.h"
#include "pages/home/autofix_seams.h"
#include "pages/home/home_listeners.h"
#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "services/install_channel.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/page_route_args.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

namespace {

std::optional<int64_t> pairEntryConnectedAt(const std::string& id) {
  return VpnConnectionHistory::instance().connectedAtMs(id);
}

// Searches the list last known for the current account, without a request. Null means either that
// there is no such list or that the id is not in it; null entries are passed over.
ActiveServicePtr pairEntryKnownService(const std::string& id) {
  const auto services = ActiveServicesCacheService::lastKnownForCurrentAccount();
  if (!services) return nullptr;
  for (const auto& s : *services) {
    if (s && s->id == id) return s;
  }
  return nullptr;
}

}  // namespace

Task<void> openPairEntryChoiceFromHome(BuildContext* context, std::string exitId,
                                       AccountRequestScope scope) {
  if (context == nullptr) co_return;
  // The page opens on cached options alone: for an exit without them the method ends here, with no
  // page and no refresh.
  const auto options = PairEntryWatch::instance().optionsFor(exitId);
  if (!options) co_return;
  PairEntryChoiceArgs args{*options, false};
  BuildContext& at = *context;
  Task<InstallChannel> asking = InstallChannelService::current();
  const InstallChannel channel = co_await asking;
  // The user may have signed out or changed account while the channel was looked up, and the page
  // must not open for someone else's options.
  if (!scope.isCurrentNativeSession()) co_return;
  // Replaces the false set above: an install from one of these three channels counts as a store
  // install, any other does not.
  args.store = channel == InstallChannel::appStore || channel == InstallChannel::testflight ||
               channel == InstallChannel::play;
  Task<std::any> pushed = pages().open(at, kPairEntryChoiceRoute, args);
  (void)co_await pushed;
  // Whatever the page answered, the exit's entry may have changed.
  if (!scope.isCurrentNativeSession()) co_return;
  Task<void> refreshing = PairEntryWatch::instance().refresh(exitId, true);
  co_await refreshing;
}

Widget PairEntryHomeSlotCard(const HomeCardArgs& args) {
  HomePageState* home = args.home;
  if (!home || !MyAPI::auth()) return Widget();
  PairEntryWatch& watch = PairEntryWatch::instance();
  const auto exit = PairEntryWatch::exitIdFor(home->model().selection._selectedService.get());
  if (!exit) return Widget();
  const auto notice = watch.noticeFor(*exit);
  const auto options = watch.optionsFor(exit);
  // A notice alone is not enough, because the card's button leads to a page that cannot open
  // without options.
  if (!notice || !options) return Widget();
  const std::string exitId = *exit;
  // The action outlives this call and holds home as a raw pointer, so it tests this token before
  // touching home.
  const Alive alive = home->alive();
  PairEntryHomeCardArgs card{
      .notice = *notice,
      .options = options,
      .now = scheduler().wallNow(),
      .onAction =
          [home, alive, exitId] {
            if (!alive || !home->mounted()) return;
            // The scope is captured at the tap and not when the card was drawn, so the choice
            // belongs to the account signed in at that moment.
            spawn(openPairEntryChoiceFromHome(static_cast<BuildContext*>(home->buildContext()),
                                              exitId, MyAPI::captureAccountRequestScope()),
                  "pair entry choice");
          },
      .compact = true};
  if (pairEntryNoticeDismissable(*notice)) {
    // Copied so that dismiss is given the notice drawn on this card, even if the watch holds a
    // different one by then.
    const PairEntryNotice shown = *notice;
    card.onDismiss = [exitId, shown] { PairEntryWatch::instance().dismiss(exitId, shown); };
  }
  return PairEntryHomeCard(std::move(card));
}

void installPairEntryHomeCard() { homeViewSeams().pairEntryCard.install(PairEntryHomeSlotCard); }

void installPairEntryNeighbours() {
  installPairEntryHomeCard();
  startupSeams().loadPairSelectionMigration.install(
      [] { return PairSelectionMigration::instance().load(); });

  HomeSeams& home = homeSeams();
  home.loadPairSelectionMigration.install([] { return PairSelectionMigration::instance().load(); });
  home.pairSelectionRedirect.install([](std::optional<std::string> id) {
    return PairSelectionMigration::instance().redirect(id, pairEntryConnectedAt);
  });
  home.pairSelectionMigrate.install(
      [](ActiveServiceList services, std::string selected) -> std::optional<std::string> {
        const auto exit =
            PairSelectionMigration::instance().migrate(services, selected, pairEntryConnectedAt);
        if (!exit) return std::nullopt;
        return exit->id;
      });
  // The check is spawned and not awaited, so home goes on without waiting for it.
  home.pairEntryCheck.install([](ActiveServiceList services) {
    spawn(PairEntryWatch::instance().check(std::move(services)), "pair entry check");
  });
  home.listenPairEntryWatch.install([](HomeListener listener) {
    return PairEntryWatch::instance().addListener(std::move(listener));
  });
  homeListenerSeams().pairEntryConnected.install(
      [](ActiveServicePtr service) { return PairEntryWatch::instance().onConnected(service); });

  AutofixSeams& fixer = autofixSeams();
  // The fixer has only a service id, so the service is looked up first. An unknown id reaches
  // exitIdFor as a null pointer.
  fixer.pairEntryExitIdFor.install([](std::string serviceId) -> std::optional<std::string> {
    const ActiveServicePtr service = pairEntryKnownService(serviceId);
    return PairEntryWatch::exitIdFor(service.get());
  });
  fixer.openPairEntryChoice.install(openPairEntryChoiceFromHome);
  // False both when no options are cached for the exit and when the cached ones are not enabled.
  fixer.pairEntryOptionsEnabled.install([](std::string exitId) {
    const auto options = PairEntryWatch::instance().optionsFor(exitId);
    return options != nullptr && options->enabled;
  });
}

}  // namespace quelvo

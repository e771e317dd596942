/*
 * Fills home's seams with the free tariff's cards, dialog, analytics and error texts. Home passes
 * plain argument structs, strings and callbacks; the functions here turn them into the free
 * widgets and the FreeVpnError type, so home needs no knowledge of either. User actions travel
 * back through the callbacks in those arguments. Nothing is kept here between calls, and all seams
 * are filled by installFreeVpnNeighbours.
 */
#include "composition/free_vpn_wiring.h"

#include <nlohmann/json.hpp>

#include "pages/home/home_free_offers.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_pair_fallback.h"
#include "services/free_vpn/free_personal_offer.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/free_vpn/free_vpn_error.h"
#include "widgets/free/free_community_card.h"
#include "widgets/free/free_compare_plans_dialog.h"
#include "widgets/free/free_offer_cards.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/navigator.h"

namespace quelvo {

namespace {

// Picks the widget by kind. The upsell kind leaves the switch and is built by the last return,
// which also gives every path through the function a result.
Widget freeHomeCard(FreeCardArgs a) {
  switch (a.kind) {
    case FreeCardKind::community:
      return MakeFreeCommunityCard(a.serviceId);
    case FreeCardKind::firstHour:
      // The deadline is optional and dereferenced just below; without one the card is an empty
      // Widget.
      if (!a.deadline) return Widget();
      return FreeFirstHourOfferCard({.deadline = *a.deadline,
                                     .onPersonal = a.onPersonal,
                                     .onShared = a.onShared,
                                     .promoCode = a.code,
                                     .discountPct = a.discount,
                                     .upsell = a.upsell.record});
    case FreeCardKind::usage:
      return FreeUsageUpsellCard({.upsell = a.upsell.record,
                                  .code = a.code,
                                  .discountPct = a.discount,
                                  .onPersonal = a.onPersonal,
                                  .onShared = a.onShared});
    case FreeCardKind::upsell:
      break;
  }
  return FreeUpsellCard({.upsell = a.upsell.record,
                         .speedMbps = a.speedMbps,
                         .onCompare = a.onCompare,
                         .onShared = a.onShared,
                         .onPersonal = a.onPersonal,
                         .onTrial = a.onTrial});
}

}  // namespace

Widget freeHomeProblemCard(FreeProblemArgs a) {
  auto answer = [onAnswer = a.onAnswer](const char* word) -> std::function<void()> {
    // Without a listener the buttons get an empty function instead of a lambda that would throw
    // std::bad_function_call when pressed.
    if (!onAnswer) return nullptr;
    // Captures the pointer and not the text, so word must outlive the card. The string literals
    // passed below do.
    return [onAnswer, word] { onAnswer(word); };
  };
  FreeVpnError error{a.reason, a.message, {}};
  // Braced initialisers run in order, so the text is taken from error before error is moved into
  // the card. A description from the caller wins; only an empty one falls back to the error's own
  // text.
  return FreeProblemCard(
      {.text = a.description.empty() ? error.describe().display() : a.description,
       .error = std::move(error),
       .onTakeover = answer("takeover"),
       .onEnableNotifications = answer("settings"),
       .onTryShared = answer("shared"),
       .onCompare = answer("compare"),
       .onSignIn = answer("settings"),
       .onRetry = answer("retry")});
}

void installFreeVpnNeighbours() {
  FreeVpnConnection::install();
  homeViewSeams().requestFreeTakeover.install(
      [] { FreeVpnConnection::requestTakeoverOnNextAllocate(); });
  homeViewSeams().freeCard.install(freeHomeCard);
  homeViewSeams().freeProblemCard.install(freeHomeProblemCard);
  homeViewSeams().freeComparePlans.install([](std::optional<FreeVpnLimits> limits,
                                              std::function<void()> personal,
                                              std::function<void()> shared) {
    NavigatorState* nav = rootNavigator();
    // With no navigator there is no context to show the dialog in, and the request is dropped.
    if (!nav) return;
    spawn(showFreeComparePlansDialog(nav->context(), std::move(limits), std::move(personal),
                                     std::move(shared)),
          "free compare plans");
  });
  homeViewSeams().freeTrack.install([](std::string name, nlohmann::json props) {
    // Home's JSON object is written out as text and parsed again, which converts it to the
    // telemetry type without home depending on that type.
    FreeAnalytics::track(std::move(name), TelemetryProps::parse(props.dump()));
  });
  HomeSeams& home = homeSeams();
  home.freeConnectFailed.install([](std::string reason) {
    FreeAnalytics::track(free_events::kConnectFailed,
                         {{"placement", free_events::kPlacementHome}, {"reason", reason}});
  });
  home.describeFreeError.install(
      [](std::string reason, std::string message, FreeVpnCapabilitiesPtr capabilities) {
        // Capabilities may be absent, in which case describe gets a null pointer. The by-value
        // parameter is held until display() has made the text.
        return FreeVpnError{std::move(reason), std::move(message), {}}
            .describe(capabilities.get())
            .display();
      });
  home.freePairRetryOnHome.install(
      [](std::string text, std::function<bool()> isCurrent, std::function<Task<bool>()> retry) {
        // An empty text means none was given: "" becomes nullopt, anything else is passed on as
        // the text.
        return FreePairFallback::retryOnHome(
            text.empty() ? std::nullopt : std::optional<std::string>(std::move(text)),
            std::move(isCurrent), std::move(retry));
      });
  homeFreeOffersSeams().upsellForRoute.install(upsellForRoute);
  home.savedFreeBeforePaid.install([](const FreeVpnCapabilities* capabilities) {
    // Missing capabilities and any position other than exactly "before_paid" give false.
    return capabilities && capabilities->uiPolicy.configuredCardPosition == "before_paid";
  });
}

}  // namespace quelvo

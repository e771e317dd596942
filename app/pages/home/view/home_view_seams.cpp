/*
 * Holds the replaceable functions through which the home view reaches cards, banners, purchases
 * and other features. The constructor gives every seam a name and a starting function: some do
 * real work, such as the company strip, the split editor and the purchase entry, while many return
 * an empty widget or do nothing. The view calls a seam through the shared instance while building
 * or on a tap, and leaves out the place of a widget that comes back empty.
 */
#include "pages/home/view/home_view_seams.h"

#include <memory>

#include "pages/business/business_notices.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_free_facts.h"
#include "pages/home/view/home_navigation.h"
#include "services/page_route_args.h"
#include "services/purchase_entry_router.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/app_routes.h"
#include "utils/process_instance.h"
#include "widgets/basic.h"

namespace quelvo {

namespace {
// An empty widget tests false, which is how the view knows to add neither the part nor its
// spacing.
Widget nothing() { return Widget(); }
// The company invitation strip, in the home screen's own compact state, and the replies to the
// user's company requests.
Widget companyNotices(bool compact) {
  return Column({MakeBusinessInvitationStrip(compact), MakeBusinessReplyNotices()});
}

// These differ only in the arguments they ignore, since a seam's function has to match its
// signature.
Widget noCard(FreeCardArgs) { return Widget(); }
Widget noHomeCard(HomeCardArgs) { return Widget(); }
Widget noSuspended(SuspendedViewArgs) { return Widget(); }
Widget noServiceView(ActiveServicePtr, std::function<void()>) { return Widget(); }

// The offer's facts as the trial offer's analytics take them.
void recordOffer(std::string name, nlohmann::json offer, std::optional<std::string> reason) {
  // Fields that the offer lacks keep their default, so an incomplete offer is still recorded.
  TrialOfferAnalytics::TrialOfferFacts facts;
  // The offer may be null or another kind of JSON. Each field is taken only when its type fits,
  // because reading text from a number would throw. A trial_days of 7 is taken, while the same
  // number sent as text is left out.
  if (offer.is_object()) {
    if (auto it = offer.find("product_id"); it != offer.end() && it->is_string()) {
      facts.productId = it->get<std::string>();
    }
    if (auto it = offer.find("trial_days"); it != offer.end() && it->is_number_integer()) {
      facts.trialDays = it->get<int64_t>();
    }
    if (auto it = offer.find("term_months"); it != offer.end() && it->is_number_integer()) {
      facts.termMonths = it->get<int64_t>();
    }
  }
  // Spawned so the caller need not wait for the event. The arguments are moved into the task,
  // which therefore does not depend on the caller's variables.
  spawn(TrialOfferAnalytics::record(std::move(name), std::move(facts), "home", std::move(reason)),
        "trial offer event");
}

// Completes at once with no offer, so a caller can await it just like a real load.
Task<std::optional<nlohmann::json>> noOffer() { co_return std::nullopt; }
// The personal catalogue with the promo code and the upsell's exit; the free route fills what is
// missing from the free tariff.
Task<void> homeViewSeamsPurchaseWithPromo(BuildContext* context, Alive alive, std::string code,
                                          std::string source, HomeFreeUpsell upsell) {
  // The context is a bare pointer that the opening uses over waits, so the caller's alive token
  // travels with it.
  auto opening = openPurchaseEntry(context, std::move(alive),
                                   freePromoEntry(std::move(code), upsell), std::move(source));
  co_await opening;
}

}  // namespace

// Members are initialised in the order of their declaration, whatever the order here, so no
// default may rely on another seam. The split editor's default names its function with the
// namespace because the member of the same name would hide it. Defaults that start a task spawn it
// and return at once, so the view is not held up by a tap.
HomeViewSeams::HomeViewSeams()
    : trialWelcome("TrialWelcomeBanner", [](TrialWelcomeArgs) { return Widget(); }),
      companyStrip("BusinessInvitationStrip", companyNotices),
      updateBanner("UpdateAvailableBanner", [](UpdateBannerArgs) { return Widget(); }),
      inviteBanner("InviteOfferBanner", nothing),
      operationCard("OperationCard", noHomeCard),
      autofixCard("AutofixCard", noHomeCard),
      suspendedCard("SuspendedNoticeCard", noHomeCard),
      splitExitCard("SplitExitDownCard", noHomeCard),
      missingExitCard("SplitMissingExitCard", noHomeCard),
      pairEntryCard("PairEntryHomeCard", noHomeCard),
      splitExitStrip("SplitExitStrip", noHomeCard),
      announcementBell("AnnouncementBell", nothing),
      giftButton("GiftHomeButton", nothing),
      referralButton("ReferralButton", nothing),
      assistantTrigger("OskelTrigger", nothing),
      freeFacts("FreeHomeFacts", homeFreeFactsOf),
      freeCard("FreeHomeCard", noCard),
      freeTrack("FreeAnalytics::track", [](std::string, nlohmann::json) {}),
      freeComparePlans(
          "showFreeComparePlansDialog",
          [](std::optional<FreeVpnLimits>, std::function<void()>, std::function<void()>) {}),
      provisioningNotice("VpnProvisioningNotice", [](ActiveServicePtr, std::string,
                                                     std::function<void()>) { return Widget(); }),
      splitExitRowNotice("SplitExitRowNotice", [](std::string, std::string) { return Widget(); }),
      operationRowNotice(
          "OperationRowNotice",
          [](ActiveServicePtr, std::optional<OperationSnapshot>) { return Widget(); }),
      shareLoadStrip("ShareLoadStrip", noServiceView),
      suspendedServices("SuspendedServicesView", noSuspended),
      suspendedSection("SuspendedServicesSection", noSuspended),
      vpnPermissionActions("VpnPermissionActions", [](std::function<void()>) { return Widget(); }),
      freeProblemCard("FreeProblemCard", [](FreeProblemArgs) { return Widget(); }),
      splitExitUnavailable("SplitExitNotice::unavailable",
                           [](std::string) { return std::vector<std::string>(); }),
      splitExitDismiss("SplitExitDismissals::dismiss", [](std::vector<std::string>) {}),
      openSplitRoutes(
          "_openSplitRoutes",
          [](HomePageState* home) { spawn(quelvo::openSplitRoutes(home), "split routes"); }),
      loadWindowOffer("TrialWelcome::loadWindowOffer", noOffer),
      markTrialDeferred("TrialWelcome::markDeferred", [] {}),
      recordTrialOffer("TrialOfferAnalytics::record", recordOffer),
      openPurchaseWithPromo("openPurchaseEntry", homeViewSeamsPurchaseWithPromo),
      requestFreeTakeover("FreeVpnConnection::requestTakeoverOnNextAllocate", [] {}) {}

// Renews the object as a whole instead of resetting seam by seam, so the constructor stays the
// single place that lists the defaults and a new seam needs no extra line here.
void HomeViewSeams::resetForTest() { renewProcessInstance<HomeViewSeams>(); }

// Call this at each use, as the view does, instead of keeping the reference: a renewal may leave
// an older one pointing at the previous object.
HomeViewSeams& homeViewSeams() { return processInstance<HomeViewSeams>(); }

}  // namespace quelvo

#pragma once
// The pieces of the home screen whose modules are not built yet, each drawing nothing (or opening
// nothing) until its module installs itself; tests replace single seams.
#include <any>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/checkout_orders.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_model.h"
#include "pages/home/view/sheet_facts.h"
#include "utils/seam.h"
#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

class HomePageState;

enum class FreeCardKind { community, firstHour, usage, upsell };
// What a free card is given; its taps come back through the actions (those it offers).
struct FreeCardArgs {
  FreeCardKind kind = FreeCardKind::upsell;
  std::string serviceId;
  std::optional<WallTime> deadline;
  std::string code;
  int discount = kFirstHourDiscountFallback;
  int speedMbps = kFreeUpsellSpeedFallback;
  HomeFreeUpsell upsell;
  std::function<void()> onPersonal, onShared, onCompare, onTrial;  // onTrial: an offer is loaded
};

// The suspended services above the list and their section under it.
struct SuspendedViewArgs {
  std::vector<SuspendedService> services;
  bool retrying = false, failed = false, hasActive = false;
  std::optional<int64_t> revision;
  std::optional<std::string> owner;
  std::optional<AccountRequestScope> scope;
  std::function<void()> onRetry;
  std::function<bool()> isCurrent;  // the section's currency test
};

// Where the update banner sits and whom it tells that it appeared or went away.
struct UpdateBannerArgs {
  std::optional<double> sheetHeight;
  double bottomGap = 0;
  const GlobalKey* cardKey = nullptr;
  bool hidden = false;
  std::function<void()> onLayoutChanged;
};

// The free problem card: the described error and the answers it offers, each closing with it.
struct FreeProblemArgs {
  std::string reason, message, description;
  std::function<void(std::string)> onAnswer;
};

// What the full-screen trial welcome is given: the offer and its five answers.
struct TrialWelcomeArgs {
  nlohmann::json offer;
  std::function<void()> onTry, onOneTime, onLater, onClose, onShown;
  // The trial's own action inside the banner; empty when none.
  Widget trialAction;
};

// What a card of the home card slot is given: the home page, the slot's own context and the
// compact flag (a screen under 700 high).
struct HomeCardArgs {
  HomePageState* home = nullptr;
  BuildContext* context = nullptr;
  bool compact = false;
};

struct HomeViewSeams : SeamTable {
  // Elements drawn by other modules: the trial welcome, the company strip, the update and invite
  // banners, the home cards, the bell, gift and referral buttons.
  Seam<Widget(TrialWelcomeArgs)> trialWelcome;
  Seam<Widget(bool compact)> companyStrip;
  Seam<Widget(UpdateBannerArgs)> updateBanner;
  Seam<Widget()> inviteBanner;
  // The cards of the card slot beside the trial's own, each nothing when it does not apply now;
  // the slot shows the one chooseHomeCard picks, with the split-exit strip under the cards that
  // take it.
  Seam<Widget(HomeCardArgs)> operationCard;
  Seam<Widget(HomeCardArgs)> autofixCard;
  Seam<Widget(HomeCardArgs)> suspendedCard;
  Seam<Widget(HomeCardArgs)> splitExitCard;
  Seam<Widget(HomeCardArgs)> missingExitCard;
  Seam<Widget(HomeCardArgs)> pairEntryCard;
  Seam<Widget(HomeCardArgs)> splitExitStrip;
  Seam<Widget()> announcementBell;
  Seam<Widget()> giftButton;
  Seam<Widget()> referralButton;
  Seam<Widget()> assistantTrigger;

  // ---- the location sheet's contents drawn by other modules ----
  // The free tariff as home's load resolved it (none: no free tariff).
  Seam<std::optional<HomeFreeFacts>(const HomeTrialFields&)> freeFacts;
  // FreeCommunityCard, FreeFirstHourOfferCard, FreeUsageUpsellCard, FreeUpsellCard.
  Seam<Widget(FreeCardArgs)> freeCard;
  // FreeAnalytics::track (event, properties).
  Seam<void(std::string, nlohmann::json)> freeTrack;
  // showFreeComparePlansDialog with the free limits and its two choices (personal, shared).
  Seam<void(std::optional<FreeVpnLimits>, std::function<void()>, std::function<void()>)>
      freeComparePlans;
  // VpnProvisioningNotice (service, text, refresh).
  Seam<Widget(ActiveServicePtr, std::string, std::function<void()>)> provisioningNotice;
  // SplitExitRowNotice (place name, service id).
  Seam<Widget(std::string, std::string)> splitExitRowNotice;
  // OperationRowNotice (service, its recorded snapshot); ShareLoadStrip (service, tap).
  Seam<Widget(ActiveServicePtr, std::optional<OperationSnapshot>)> operationRowNotice;
  Seam<Widget(ActiveServicePtr, std::function<void()>)> shareLoadStrip;
  // The suspended services' notice above the list and their section under it.
  Seam<Widget(SuspendedViewArgs)> suspendedServices;
  Seam<Widget(SuspendedViewArgs)> suspendedSection;
  // VpnPermissionActions under the home error (allow).
  Seam<Widget(std::function<void()>)> vpnPermissionActions;
  // FreeProblemCard inside the free problem sheet.
  Seam<Widget(FreeProblemArgs)> freeProblemCard;

  // ---- split routing ----
  // SplitExitNotice::unavailable (service id): the exit ids recorded as unavailable.
  Seam<std::vector<std::string>(std::string)> splitExitUnavailable;
  // SplitExitDismissals::dismiss (service ids); _openSplitRoutes of that home.
  Seam<void(std::vector<std::string>)> splitExitDismiss;
  Seam<void(HomePageState*)> openSplitRoutes;

  // ---- the trial and the purchase ----
  // TrialWelcome::loadWindowOffer; TrialWelcome::markDeferred.
  Seam<Task<std::optional<nlohmann::json>>()> loadWindowOffer;
  Seam<void()> markTrialDeferred;
  // TrialOfferAnalytics::record (event, offer, reason).
  Seam<void(std::string, nlohmann::json, std::optional<std::string>)> recordTrialOffer;
  // openPurchaseEntry for the personal tab with a promo code (context, its liveness, code,
  // source, upsell).
  Seam<Task<void>(BuildContext*, Alive, std::string, std::string, HomeFreeUpsell)>
      openPurchaseWithPromo;
  // FreeVpnConnection::requestTakeoverOnNextAllocate.
  Seam<void()> requestFreeTakeover;

  HomeViewSeams();
  static void resetForTest();
};

HomeViewSeams& homeViewSeams();

}  // namespace quelvo

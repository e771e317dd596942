#pragma once
// What home loads besides the paid services: the free tariff (its capabilities and the saved free
// configuration as the pseudo service "free:saved"), the payment route of its upsell, the trial
// offer of the home window, and the reminder log, announcements and server notifications. Each
// load applies only while the account it started under is still the one signed in.
#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/task.h"
#include "models/free_vpn_capabilities.h"
#include "pages/home/home_context.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "utils/seam.h"
#include "widgets/widget.h"

namespace quelvo {

class HomePageState;

// The neighbours these loads call, inert until their modules install themselves.
struct HomeFreeOffersSeams : SeamTable {
  // upsellForRoute: the upsell as the payment route may show it; this desktop's gateway always
  // sells, so the prices stay.
  Seam<Task<FreeUpsellPtr>(FreeUpsellPtr)> upsellForRoute;
  // ReferralLinks::attachIfPending (not awaited).
  Seam<void()> attachReferralIfPending;
  // ReminderLog::restore (scope).
  Seam<Task<void>(ReminderAccountScope)> restoreReminderLog;
  // Announcements::restore, Announcements::refresh.
  Seam<Task<void>()> restoreAnnouncements;
  Seam<Task<void>()> refreshAnnouncements;
  // ServerNotifications::restore, ServerNotifications::refresh.
  Seam<Task<void>()> restoreServerNotifications;
  Seam<Task<void>()> refreshServerNotifications;
  // AppBadge::assertNow.
  Seam<void()> assertBadge;
  // maybeShowAnnouncementPopup (the page's context).
  Seam<void(BuildContext*)> showAnnouncementPopup;

  HomeFreeOffersSeams();
  static void resetForTest();
};

HomeFreeOffersSeams& homeFreeOffersSeams();

class HomeFreeOffers {
 public:
  HomeFreeOffers(HomeContext& context, HomePageState& page) : ctx_(context), page_(page) {}

  // Capabilities and saved configuration together; a qualifying configuration becomes
  // "free:saved" (with its location read after), one that no longer qualifies leaves the list.
  Task<void> _loadFreeAvailable();
  // Starts the route answer for a new upsell with prices; only the latest upsell's answer lands.
  void _resolveHomeRoute(FreeUpsellPtr upsell);
  // The newest load (by _accountLoadGeneration) wins.
  Task<void> _loadTrialOffer();
  // Restore and refresh in order; ends silently at the first step the account no longer owns.
  Task<void> _loadAnnouncements();

 private:
  HomeContext& ctx_;
  HomePageState& page_;
};

}  // namespace quelvo

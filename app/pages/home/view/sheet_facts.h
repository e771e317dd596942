#pragma once
// What the location sheet's contents are decided from, beyond the home model: the free tariff's
// capabilities as home resolved them (their module fills these in; none means no free tariff),
// and the plans the contents builders draw. All of it is pure.
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "models/free_vpn_capabilities.h"
#include "services/purchase_entry.h"
#include "widgets/home/status/free_tariff_view.h"

namespace quelvo {

inline constexpr const char* kFreeOfferCodeFallback = "GLOWX35";
inline constexpr int kFirstHourDiscountFallback = 20;
inline constexpr int kFreeUpsellSpeedFallback = 400;

// The home upsell's fields the cards read.
struct HomeFreeUpsell {
  FreeUpsellPtr record;  // as the payment route shows it; none without an upsell
  FreeUpsellPtr raw;     // the capabilities' own, sums and all
  std::optional<std::string> firstHourPromoCode;
  std::optional<int> firstHourDiscountPct;
  std::string exitCountry, exitCity;
  FreeUpsellView view;
};

struct HomeFreeFacts {
  bool suppressed = false;  // the free upsell is held back on home
  std::optional<FreeCapabilitiesView> capabilities;
  // The policy's flags; none counts as on.
  std::optional<bool> upsellCard, upsellHomeStrip;
  bool collapsedUpsellEnabled = false;
  std::optional<int> upsellSpeedMbps;
  HomeFreeUpsell upsell;
  std::optional<WallTime> firstHourDeadline;  // of the limits and the home upsell
  bool usageUpsell = false;                   // the usage so far calls for the usage card
  bool speedCapHit = false;
  bool periodExpired = false;

  const std::optional<FreeTariffLimitsView>& limits() const;
};

// The services list is not empty, the upsell is not held back and every service is free.
bool allFree(const ActiveServiceList& services, const HomeFreeFacts& free);
// The limits' code, else the upsell's, else "GLOWX35"; the discount likewise, else 20.
std::string freeOfferCode(const HomeFreeFacts& free);
int firstHourDiscount(const HomeFreeFacts& free);
// A new personal purchase with the free offer's code, on the free route, carrying the
// capabilities' upsell and its exit when it names one.
PurchaseEntry freePromoEntry(std::string code, const HomeFreeUpsell& upsell);

struct FreeCardsInput {
  ActiveServiceList services;
  ActiveServicePtr selected;
  bool connected = false;
  std::optional<std::string> engineServiceId;
  HomeFreeFacts free;
};
struct FreeCardsPlan {
  bool community = false, firstHour = false, usage = false, upsell = false;
  bool operator==(const FreeCardsPlan&) const = default;
};
FreeCardsPlan planFreeCards(const FreeCardsInput& in);

struct ActiveExtrasPlan {
  bool caption = false, speedCap = false, continueButtons = false, upgradeStrip = false;
  // The strip's code and discount, only for the collapsed upsell with a first-hour deadline.
  bool stripPromo = false;
  bool operator==(const ActiveExtrasPlan&) const = default;
};
ActiveExtrasPlan planActiveExtras(const FreeCardsInput& in, bool speedCapDismissed);

struct ActiveControlsPlan {
  bool changeLocation = false, ipv6 = false, shareLoad = false;
  bool operator==(const ActiveControlsPlan&) const = default;
};
ActiveControlsPlan planActiveControls(const ActiveService* selected);

enum class RowNoticeKind { none, provisioning, splitExit, operation };
struct RowNoticeFacts {
  bool configuredProtocol = true;
  bool runningOperation = false;
  bool splitExitStatus = false;
};
RowNoticeKind sheetRowNoticeKind(const ActiveService& service, const RowNoticeFacts& facts);
// A guest service shared with a share id above 0 shows its speed-limit line.
bool sheetRowHasFooter(const ActiveService& service);

// "switch_stop_failed" for the stop-failed texts, else "visible_error_text".
std::string homeErrorNoticeCode(const std::optional<std::string>& text);

}  // namespace quelvo

/*
 * Translates the capabilities held in home's trial fields into plain view facts, without writing
 * back to those fields. Missing, empty or non-positive offer values become absent, so readers test
 * for presence alone. The upsell goes through homeFreeShownUpsell first, which decides whether its
 * prices may be seen.
 */
#include "pages/home/view/home_free_facts.h"

#include <memory>

#include "models/free_vpn_capabilities.h"
#include "services/free_vpn/free_offer_rules.h"
#include "services/free_vpn/free_vpn_error.h"

namespace quelvo {

namespace {

// An absent value stays absent and does not turn into 0, which would read as a real count.
std::optional<int> homeFreeFactsInt(const std::optional<int64_t>& v) {
  return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

std::optional<std::string> homeFreeFactsText(const std::optional<std::string>& v) {
  return v && !v->empty() ? v : std::nullopt;
}

FreeTariffLimitsView homeFreeLimitsView(const FreeVpnLimits& l) {
  FreeTariffLimitsView v;
  v.rateMbps = static_cast<int>(l.rateMbps);
  v.maxClients = static_cast<int>(l.maxClients);
  v.freeDaysLeft = homeFreeFactsInt(l.freeDaysLeft);
  v.periodDays = static_cast<int>(l.periodDays);
  v.freeUnlockedByPaid = l.freeUnlockedByPaid;
  v.firstHourPromoCode = homeFreeFactsText(l.firstHourPromoCode);
  // A discount of 20 passes through, while 0 or a negative number becomes nullopt, so no "0% off"
  // can be shown.
  v.firstHourDiscountPct = l.firstHourDiscountPct && *l.firstHourDiscountPct > 0
                               ? homeFreeFactsInt(l.firstHourDiscountPct)
                               : std::nullopt;
  return v;
}

// The route's answer for the current upsell; an upsell without prices needs none, and one whose
// answer is still out shows no prices yet.
FreeUpsellPtr homeFreeShownUpsell(const HomeTrialFields& trial, const FreeUpsellPtr& upsell) {
  if (!upsell) return nullptr;
  if (!upsell->hasSums()) return upsell;
  // The source is compared with the current upsell as a pointer, so an answer obtained for an
  // earlier upsell object is not shown for its replacement.
  if (trial._routeUpsellSource == upsell && trial._routeUpsell) return trial._routeUpsell;
  return std::make_shared<const FreeUpsell>(upsell->withoutSums());
}

}  // namespace

std::optional<HomeFreeFacts> homeFreeFactsOf(const HomeTrialFields& trial) {
  // Borrowed from the trial fields, which must keep the capabilities alive until this returns.
  const FreeVpnCapabilities* caps = trial._freeCapabilities.get();
  if (!caps) return std::nullopt;
  HomeFreeFacts f;
  f.suppressed = FreeVpnCapabilities::isUpsellSuppressedFor(caps);
  FreeCapabilitiesView view;
  view.ready = caps->ready();
  if (caps->limits) view.limits = homeFreeLimitsView(*caps->limits);
  view.blockedReason = caps->blockedReason;
  if (!caps->blockedReason.empty())
    view.blockedText = FreeVpnError::describeBlocked(caps).display();
  f.capabilities = std::move(view);
  f.upsellCard = caps->uiPolicy.upsellCardEnabled;
  f.upsellHomeStrip = caps->uiPolicy.upsellHomeStrip;
  f.collapsedUpsellEnabled = caps->uiPolicy.collapsedUpsellEnabled;
  f.upsellSpeedMbps = static_cast<int>(caps->uiPolicy.upsellSpeedMbps);
  // Points into caps and is null when no limits came, so the offer rules below must be called with
  // that null in mind.
  const FreeVpnLimits* limits = caps->limits ? &*caps->limits : nullptr;
  // One reading of the clock serves both offer decisions, so the deadline and the usage upsell
  // cannot fall on different sides of a boundary.
  const WallTime now = scheduler().wallNow();
  f.firstHourDeadline = freeFirstHourOfferDeadline(limits, caps->upsell.get(), now);
  f.usageUpsell = shouldShowFreeUsageUpsell(limits, caps->upsell.get(), now);
  f.periodExpired = freePeriodExpired(caps);
  if (const FreeUpsellPtr u = homeFreeShownUpsell(trial, caps->upsell)) {
    // record is the version fit for display and may lack prices; raw keeps the capabilities' own
    // object. They are the same pointer when the upsell has no sums.
    f.upsell.record = u;
    f.upsell.raw = caps->upsell;
    f.upsell.firstHourPromoCode = homeFreeFactsText(u->firstHourPromoCode);
    if (u->firstHourDiscountPct > 0)
      f.upsell.firstHourDiscountPct = static_cast<int>(u->firstHourDiscountPct);
    f.upsell.exitCountry = u->exitCountry;
    f.upsell.exitCity = u->exitCity;
    f.upsell.view = {u->currency, u->sharedMonth};
  }
  return f;
}

}  // namespace quelvo

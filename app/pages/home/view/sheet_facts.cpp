/*
 * Turns home state, handed in as plain structs, into the plans, codes and notice kinds the sheet's
 * builders act on. allFree is the shared gate: planFreeCards and planActiveExtras both ask it, so
 * one paid service, or a held-back upsell, turns off what depends on it in both. The results
 * depend on the arguments alone, and nothing is remembered between calls.
 */
#include "pages/home/view/sheet_facts.h"

#include "pages/home/home_error.h"

namespace quelvo {

const std::optional<FreeTariffLimitsView>& HomeFreeFacts::limits() const {
  // The method returns a reference, so the "no limits" answer needs an object that outlives the
  // call.
  static const std::optional<FreeTariffLimitsView> none;
  return capabilities ? capabilities->limits : none;
}

bool allFree(const ActiveServiceList& services, const HomeFreeFacts& free) {
  if (services.empty() || free.suppressed) return false;
  // A null entry counts as not free, so one is enough to turn the answer to false.
  for (const auto& s : services)
    if (!s || !s->isFree()) return false;
  return true;
}

// An empty code counts as absent and falls through to the next source: limits with "" and an
// upsell with "ABC" give "ABC".
std::string freeOfferCode(const HomeFreeFacts& free) {
  if (const auto& l = free.limits();
      l && l->firstHourPromoCode && !l->firstHourPromoCode->empty()) {
    return *l->firstHourPromoCode;
  }
  if (free.upsell.firstHourPromoCode && !free.upsell.firstHourPromoCode->empty()) {
    return *free.upsell.firstHourPromoCode;
  }
  return kFreeOfferCodeFallback;
}

// Only an unset value falls through here, so a discount of 0 in the limits is returned as 0, not
// replaced by the fallback.
int firstHourDiscount(const HomeFreeFacts& free) {
  if (const auto& l = free.limits(); l && l->firstHourDiscountPct) return *l->firstHourDiscountPct;
  if (free.upsell.firstHourDiscountPct) return *free.upsell.firstHourDiscountPct;
  return kFirstHourDiscountFallback;
}

PurchaseEntry freePromoEntry(std::string code, const HomeFreeUpsell& upsell) {
  PurchaseEntry entry{.tab = PurchaseTab::personal,
                      .promo = std::move(code),
                      .freeRoute = true,
                      .upsell = upsell.raw};
  if (!upsell.exitCountry.empty()) entry.exitCountry = upsell.exitCountry;
  if (!upsell.exitCity.empty()) entry.exitCity = upsell.exitCity;
  return entry;
}

FreeCardsPlan planFreeCards(const FreeCardsInput& in) {
  FreeCardsPlan p;
  // Needs the engine to be running the selected service itself, but not allFree: a free service in
  // a mixed account still qualifies.
  p.community = in.selected && in.selected->isFree() && in.connected && in.engineServiceId &&
                *in.engineServiceId == in.selected->id;
  const bool free = allFree(in.services, in.free);
  p.firstHour = free && in.free.firstHourDeadline.has_value();
  // The first-hour card displaces the usage card, while the upsell card can stand beside either.
  p.usage = !p.firstHour && free && in.free.usageUpsell;
  p.upsell = free && in.free.upsellCard.value_or(true);
  return p;
}

ActiveExtrasPlan planActiveExtras(const FreeCardsInput& in, bool speedCapDismissed) {
  ActiveExtrasPlan p;
  if (!in.selected || !in.selected->isFree()) return p;
  const bool free = allFree(in.services, in.free);
  p.caption = true;
  // Decided before the early return below, so the speed-cap notice can appear together with the
  // continue buttons.
  p.speedCap =
      !in.free.suppressed && in.free.speedCapHit && !speedCapDismissed && in.connected && free;
  p.continueButtons = in.free.periodExpired && free;
  if (p.continueButtons) return p;  // the list ends with them
  p.upgradeStrip = free && in.free.upsellHomeStrip.value_or(true);
  p.stripPromo =
      p.upgradeStrip && in.free.collapsedUpsellEnabled && in.free.firstHourDeadline.has_value();
  return p;
}

ActiveControlsPlan planActiveControls(const ActiveService* s) {
  ActiveControlsPlan p;
  if (!s) return p;
  p.changeLocation = s->vpnTier == "shared" && s->canManageInQuelvo() && !s->isGuestTest() &&
                     !s->provisioning.has_value();
  p.ipv6 = s->ipv6Enabled;
  p.shareLoad = s->shareLoad.has_value() && !s->isGuest();
  return p;
}

// A running operation outranks a split-exit status, and provisioning outranks both, but only while
// no protocol is configured.
RowNoticeKind sheetRowNoticeKind(const ActiveService& service, const RowNoticeFacts& facts) {
  if (!facts.configuredProtocol && service.provisioning) return RowNoticeKind::provisioning;
  if (!facts.runningOperation) {
    return facts.splitExitStatus ? RowNoticeKind::splitExit : RowNoticeKind::none;
  }
  return RowNoticeKind::operation;
}

bool sheetRowHasFooter(const ActiveService& service) {
  return service.isGuest() && service.shareId > 0;
}

std::string homeErrorNoticeCode(const std::optional<std::string>& text) {
  return HomeError::_isStopFailedText(text) ? "switch_stop_failed" : "visible_error_text";
}

}  // namespace quelvo

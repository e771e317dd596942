// The free page's signed-out panel and its form: the intro, the period and offer cards, the
// direct-routing panel, the upsell around the route, the comparison and the delete button.
#include <utility>

#include "features/nopay/settings/nopay_local_direct_card.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "services/free_vpn/free_offer_rules.h"
#include "widgets/basic.h"
#include "widgets/free/free_elements.h"
#include "widgets/free/free_facts.h"
#include "widgets/free/free_location_selector.h"
#include "widgets/free/free_offer_cards.h"
#include "widgets/free/free_offer_subtitle.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

constexpr Color kFreeDeleteRed = Color::rgb(0xF87171);

Widget freeFormTitle(const std::string& text, Key key = {}) {
  return Text(text, {.key = std::move(key),
                     .style = {.size = 18, .weight = FontWeight::bold, .color = Colors::white}});
}

Widget freeFormLine(const std::string& text, Key key = {}, Color color = kFreeMuted) {
  return Text(text, {.key = std::move(key), .style = {.size = 13, .color = color, .height = 1.35}});
}

// A card read as one group, so its actions are told apart from the same actions of the next card.
Widget freeFormGroup(const char* label, Widget card) {
  return Semantics({.role = SemanticsRole::group, .label = tr(label), .child = std::move(card)});
}

}  // namespace

Widgets FreeVpnPageState::_signedOutView() {
  FreeProblemCardOptions card{.text = tr("free_error_free_sign_in_required"),
                              .error = FreeVpnError{"free_sign_in_required", "", {}}};
  card.onSignIn = [this] { spawn(_signIn(this, alive()), "free page sign in"); };
  return {FreePanel({freeFormTitle(tr("free_sign_in_title")), FreeProblemCard(std::move(card))},
                    std::nullopt, Key("free-vpn-signed-out"))};
}

Widget FreeVpnPageState::_intro() const {
  const auto limits = _capabilities ? _capabilities->limits : std::nullopt;
  return FreePanel({freeFormTitle(tr("free_tagline")),
                    freeFormLine(freeOfferSubtitle(limits), Key("free-offer-subtitle")),
                    FreeFactsBlock(limits, true),
                    freeFormLine(tr("free_one_device_note"), Key("free-one-device"))},
                   std::nullopt, Key("free-intro"));
}

Widgets FreeVpnPageState::_form() {
  Widgets out{_intro()};
  const FreeVpnCapabilities* caps = _capabilities.get();
  const std::optional<FreeVpnLimits>& limits = caps->limits;
  const FreeUpsellPtr upsell = _upsell();

  if (limits && limits->freeDaysLeft)
    out.push_back(freeFormGroup(
        "free_group_period",
        FreePeriodStatusCard({.limits = *limits,
                              .onShared = [this] { _upgrade(true, "period_shared"); },
                              .onPersonal = [this] { _upgradePersonal("period_personal"); },
                              .route = _savedRouteLabel(),
                              .upsell = upsell})));

  const bool suppressed = FreeVpnCapabilities::isUpsellSuppressedFor(caps);
  if (!suppressed) {
    std::string code = kFreeFallbackPromoCode;
    if (limits && limits->firstHourPromoCode)
      code = *limits->firstHourPromoCode;
    else if (upsell && !upsell->firstHourPromoCode.empty())
      code = upsell->firstHourPromoCode;
    int discount = kFreeFallbackDiscountPct;
    if (limits && limits->firstHourDiscountPct)
      discount = static_cast<int>(*limits->firstHourDiscountPct);
    else if (upsell && upsell->firstHourDiscountPct > 0)
      discount = static_cast<int>(upsell->firstHourDiscountPct);
    const FreeVpnLimits* l = limits ? &*limits : nullptr;
    const WallTime now = scheduler().wallNow();
    if (const auto deadline = freeFirstHourOfferDeadline(l, upsell.get(), now)) {
      out.push_back(freeFormGroup(
          "free_group_first_hour",
          FreeFirstHourOfferCard(
              {.deadline = *deadline,
               .onPersonal = [this,
                              code] { _upgradePersonalWithPromo(code, "first_hour_personal"); },
               .onShared = [this] { _upgrade(true, "first_hour_shared"); },
               .promoCode = code,
               .discountPct = discount,
               .upsell = upsell})));
    } else if (shouldShowFreeUsageUpsell(l, upsell.get(), now)) {
      out.push_back(freeFormGroup(
          "free_group_usage",
          FreeUsageUpsellCard(
              {.upsell = upsell,
               .code = code,
               .discountPct = discount,
               .onPersonal = [this, code] { _upgradePersonalWithPromo(code, "usage_personal"); },
               .onShared = [this] { _upgrade(true, "usage_shared"); }})));
    }
  }

  out.push_back(_directPanel());

  const FreeUIPolicy& ui = caps->uiPolicy;
  const bool upsellCard = !suppressed && ui.upsellCardEnabled;
  auto upsellCardWidget = [&] {
    FreeUpsellCardOptions o{.upsell = upsell, .speedMbps = ui.upsellSpeedMbps};
    o.onShared = [this] { _upgrade(true, "shared"); };
    o.onPersonal = [this] { _upgradePersonal("personal"); };
    if (caps->upsell && caps->upsell->trialAvailable)
      o.onTrial = [this] { _upgradePersonal("trial"); };
    return freeFormGroup("free_group_upsell", FreeUpsellCard(std::move(o)));
  };
  if (upsellCard && ui.upsellCardPosition != "bottom") out.push_back(upsellCardWidget());
  out.push_back(FreePanel(_routeChildren(), std::nullopt, Key("free-route-panel")));
  if (upsellCard && ui.upsellCardPosition == "bottom") out.push_back(upsellCardWidget());

  out.push_back(FreeTariffComparison({.limits = limits}));

  if (_savedLoaded) {
    std::function<void()> remove;
    if (!_busy) remove = [this] { spawn(_confirmDeleteVpn(this, alive()), "free delete"); };
    out.push_back(MakeTvFocusRing(FreeOutlineAction({.key = Key("free-vpn-delete-button"),
                                                     .label = tr("free_delete_confirm"),
                                                     .onPressed = std::move(remove),
                                                     .icon = Icons::delete_,
                                                     .color = kFreeDeleteRed}),
                                  12));
  }
  return out;
}

Widget FreeVpnPageState::_directPanel() {
  const std::string country = _policy ? _policy->countryCode : std::string();
  Widgets children{NopayLocalDirectCard({.key = Key("free-direct-card"),
                                         .title = tr("free_direct_title"),
                                         .text = tr("free_direct_text"),
                                         .badges = {tr("free_direct_badge")},
                                         .value = true,
                                         .locked = true,
                                         .countryName = _policy ? freeCountryName(country, _presets)
                                                                : tr("free_direct_your_country")})};
  if (_policy && _capabilities->recommendedCountryCode == country)
    children.push_back(
        freeFormLine(tr("free_direct_detected", {{"country", freeCountryName(country, _presets)}}),
                     Key("free-direct-detected"), Colors::white));

  FreeLocationSelectorOptions<std::string> selector{.key = Key("free-direct-country"),
                                                    .hint = tr("free_direct_hint"),
                                                    .decorationLabel = tr("free_direct_label")};
  if (_policy) selector.value = country;
  for (const auto& p : _directPolicies()) {
    selector.entries.push_back({p.countryCode, freeCountryName(p.countryCode, _presets)});
    selector.flagCodes[p.countryCode] = p.countryCode;
  }
  if (!_busy) selector.onChanged = [this](std::string code) { _chooseDirectCountry(code); };
  children.push_back(FreeLocationSelector(std::move(selector)));
  children.push_back(freeFormLine(tr("free_direct_help")));
  return FreePanel(std::move(children), std::nullopt, Key("free-direct-panel"));
}

}  // namespace quelvo

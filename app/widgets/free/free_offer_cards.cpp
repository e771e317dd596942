/*
 * Builds four cards that offer the paid plans, together with the helpers that work out their
 * wording and numbers. A card function takes its options by value, turns them into texts and hands
 * the host's callbacks to its buttons. Three cards are built once from their input and the
 * interface language; the first-hour card is a stateful widget that rebuilds itself once a second
 * and reads the time left from the clock. Gaps in the input are settled on the way: an empty code,
 * a percentage below 1 or a period below 1 day gets a fallback, and an unknown shared price
 * changes the wording.
 */
#include "widgets/free/free_offer_cards.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "localization/interface_language.h"
#include "localization/translations.h"
#include "services/free_vpn/free_offer_rules.h"
#include "services/free_vpn/free_personal_offer.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/free/free_elements.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr Color kFreeCardRed = Color::rgb(0xEF4444);
constexpr Color kFreeCardBlue = Color::rgb(0x3B82F6);
constexpr Color kFreeCardTrack = Color::rgb(0x1F2A44);

Widget freeCardTitle(const std::string& text, Key key = {}) {
  return Text(text, {.key = std::move(key),
                     .style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white}});
}

Widget freeCardBody(const std::string& text, Key key = {}) {
  return Text(text,
              {.key = std::move(key), .style = {.size = 13, .color = kFreeMuted, .height = 1.35}});
}

// Folds two cases into one empty result: no upsell data, and data without a monthly sum. Callers
// then choose a wording without a price.
std::optional<std::string> freeCardSharedMonth(const FreeUpsellPtr& upsell) {
  return upsell ? upsell->sharedMonthSum() : std::nullopt;
}

std::string freeCardCode(const std::string& code) {
  return code.empty() ? kFreeFallbackPromoCode : code;
}
// Zero, the default in the option structs, and negative values fall back; 1 and above pass
// unchanged, with no upper limit.
int freeCardPct(int pct) { return pct < 1 ? kFreeFallbackDiscountPct : pct; }

// The personal offer first and the shared plan beside it, keyed under `prefix`.
Widget freePersonalThenShared(const std::string& prefix, std::string personal,
                              std::function<void()> onPersonal, const FreeUpsell* upsell,
                              std::function<void()> onShared) {
  // The prefix "free-usage" gives the keys free-usage-personal and free-usage-shared, so two cards
  // on one screen keep their buttons apart.
  return FreeActions({FreePrimaryAction({.key = Key(prefix + "-personal"),
                                         .label = std::move(personal),
                                         .onPressed = std::move(onPersonal)}),
                      FreeOutlineAction({.key = Key(prefix + "-shared"),
                                         .label = sharedOfferLabel(upsell),
                                         .onPressed = std::move(onShared)})});
}

class FreeFirstHourCardState;

// The state of the first-hour card: one periodic rebuild while mounted.
class FreeFirstHourCardWidget : public StatefulOf<FreeFirstHourCardWidget, FreeFirstHourCardState> {
 public:
  FreeFirstHourOfferCardOptions o;
  std::string typeName() const override { return "FreeFirstHourOfferCard"; }
};

class FreeFirstHourCardState : public State<FreeFirstHourCardWidget> {
 public:
  void initState() override {
    // The switch is read once, at mount: turning it on later starts no timer for a card already on
    // screen. Without a timer the card still draws, but its countdown stands still until something
    // else rebuilds it.
    if (!freeFirstHourTicker().on()) return;
    // The tick carries no count. It asks for a rebuild, and build works out the time again, so a
    // late or skipped tick cannot make the countdown drift.
    timer_ = scheduler().periodic(std::chrono::seconds(1), [this] {
      if (mounted()) setState();
    });
  }
  // The timer callback holds a raw this, so the timer has to stop before the state goes away.
  void dispose() override { timer_.cancel(); }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    // duration_cast cuts toward zero, so 59.9 seconds left count as 59. The deadline comes from
    // the current widget, so a host that rebuilds with a new one moves the countdown at once.
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(o.deadline - scheduler().wallNow());
    // Under one whole second the card folds into an empty box, so it never shows 00:00:00. The
    // timer runs on until dispose, and the card comes back if the host sets a later deadline.
    if (left < std::chrono::seconds(1)) return SizedBox(0, 0);
    const std::string code = freeCardCode(o.promoCode);
    const int pct = freeCardPct(o.discountPct);
    // code and pct have been through the fallbacks by now; freeFirstHourTexts prints them as
    // given.
    const FreeFirstHourTexts t =
        freeFirstHourTexts(interfaceLanguageCode(), left, code, pct, freeCardSharedMonth(o.upsell));
    return FreePanel(
        {Row({Icon(app_icons::timer, {.size = 16, .color = kFreeAmber}),
              Expanded(
                  Text(t.badge,
                       {.key = Key("free-first-hour-badge"),
                        .style = {.size = 12, .weight = FontWeight::bold, .color = kFreeAmber}}))},
             {.spacing = 6}),
         freeCardTitle(t.title), freeCardBody(t.body),
         freePersonalThenShared("free-first-hour", t.personal, o.onPersonal, o.upsell.get(),
                                o.onShared)},
        std::nullopt, Key("free-first-hour"));
  }

 private:
  TimerHandle timer_;
};

}  // namespace

std::string freeUpsellBadge(const FreeUpsellCardOptions& o) {
  std::vector<std::string> parts;
  if (o.onTrial) parts.push_back(tr("free_upsell_trial_short"));
  parts.push_back(tr("free_upsell_speed_short", {{"speed", std::to_string(o.speedMbps)}}));
  // Without a price the whole part is left out, so no separator is left dangling.
  if (const auto price = freeCardSharedMonth(o.upsell))
    parts.push_back(tr("free_upsell_shared_short", {{"price", *price}}));
  // This part is fixed text and depends neither on the options nor on the language.
  parts.push_back("−25% BLUM83");
  std::string out;
  // The separator goes in front of a part once out has text, so none leads or trails: "A" and "B"
  // give "A • B".
  for (const auto& p : parts) out += (out.empty() ? "" : " • ") + p;
  return out;
}

Widget FreeUpsellCard(FreeUpsellCardOptions o) {
  // Both lambdas refer to the local o and are called before this function returns. Stored in a
  // widget, they would outlive it.
  auto sharedAction = [&o](bool compact) {
    return FreeOutlineAction({.key = Key("free-upsell-shared"),
                              .label = tr("free_action_try_shared"),
                              .onPressed = o.onShared,
                              .compact = compact});
  };
  auto personalAction = [&o](bool primary, bool compact) {
    return FreeAction(primary, {.key = Key("free-upsell-personal"),
                                .label = tr("free_action_try_personal"),
                                .onPressed = o.onPersonal,
                                .compact = compact});
  };
  Widgets actions;
  Widget row;
  // Three layouts follow. With a trial, the trial is the primary action and the personal plan
  // gives up that look, so one button stands out.
  if (o.onTrial) {
    actions.push_back(FreePrimaryAction({.key = Key("free-upsell-trial"),
                                         .label = tr("free_upsell_trial_short"),
                                         .onPressed = o.onTrial}));
    if (o.onShared) actions.push_back(sharedAction(false));
    actions.push_back(personalAction(false, false));
  } else if (!o.onCompare && o.onShared) {
    // With no trial and no compare action exactly two buttons remain, and they share one line in
    // compact form.
    row = Row({Expanded(sharedAction(true)), Expanded(personalAction(true, true))},
              {.key = Key("free-upsell-pair"), .spacing = 8});
  } else {
    // Reached without a trial when there is a compare action or no shared one. The personal plan
    // is primary and always present, so the list is not empty.
    if (o.onShared) actions.push_back(sharedAction(false));
    actions.push_back(personalAction(true, false));
  }
  // The pair layout is chosen only while onCompare is empty, so testing row here drops no compare
  // action. In the stacked layouts compare comes last.
  if (!row && o.onCompare)
    actions.push_back(FreeOutlineAction({.key = Key("free-upsell-compare"),
                                         .label = tr("free_action_compare"),
                                         .onPressed = o.onCompare}));
  // The stacked layouts have left row empty up to this point, and their list becomes the row.
  if (!row) row = FreeActions(std::move(actions));
  return FreePanel({Text(freeUpsellBadge(o),
                         {.key = Key("free-upsell-badge"),
                          .style = {.size = 12, .weight = FontWeight::bold, .color = kFreeLilac}}),
                    freeCardTitle(tr("free_upsell_title")), freeCardBody(tr("free_upsell_text")),
                    std::move(row)},
                   std::nullopt, Key("free-upsell"));
}

Widget FreeUsageUpsellCard(FreeUsageUpsellCardOptions o) {
  const std::string lang = interfaceLanguageCode();
  const std::string code = freeCardCode(o.code);
  const std::string pct = std::to_string(freeCardPct(o.discountPct));
  // Code ABC and 15 give "−15% ABC". The sign is a typographic minus and not a hyphen, so a search
  // or a test has to use the same character.
  const std::string offer = "−" + pct + "% " + code;
  std::string title, body, personal;
  // Codes other than ru and zh get English. The speeds and the device count are written into the
  // sentences, so a change to a plan has to be made in the three texts; speedMbps of the upsell
  // card does not reach them.
  if (lang == "ru") {
    title = "Вы пользуетесь VPN каждый день — возьмите свой сервер и IP";
    body =
        "В тарифе FREE общий IP и лимит 10 Мбит/с. В PERSONAL сервер и IP только ваши: до "
        "400 Мбит/с, все протоколы и до 5 устройств (−" +
        pct + "% по коду " + code + ").";
    personal = "Взять свой сервер (" + offer + ")";
  } else if (lang == "zh") {
    title = "您每天都在使用 VPN — 获取您的专属服务器和独立 IP";
    body =
        "FREE 为共享 IP 且限速 10 Mbps。PERSONAL 的服务器和 IP 仅归您所有：最高 400 "
        "Mbps、全部协议、最多 5 台设备（使用优惠码 " +
        code + " 享 −" + pct + "%）。";
    personal = "获取专属服务器 (" + offer + ")";
  } else {
    title = "You use VPN every day — get your own server and dedicated IP";
    body =
        "FREE uses a shared IP capped at 10 Mbps. With PERSONAL, the server and IP are yours "
        "alone: up to 400 Mbps, all protocols, and up to 5 devices (−" +
        pct + "% with code " + code + ").";
    personal = "Get Your Own Server (" + offer + ")";
  }
  return FreePanel(
      {Row({Icon(app_icons::shield, {.size = 20, .color = kFreeLilac}),
            Expanded(freeCardTitle(title, Key("free-usage-title")))},
           {.spacing = 8}),
       freeCardBody(body, Key("free-usage-body")),
       freePersonalThenShared("free-usage", personal, o.onPersonal, o.upsell.get(), o.onShared)},
      std::nullopt, Key("free-usage"));
}

std::string freeFirstHourRemaining(std::chrono::seconds left) {
  // A deadline that has passed prints 00:00:00 and 90000 seconds print 24:00:00. The clamp also
  // bounds the number of digits, so the text fits the buffer.
  const long long s = std::clamp<long long>(left.count(), 0, 86'400);
  char text[64];
  // For 3725 seconds, 3725 / 3600 is 1, 3725 / 60 % 60 is 62 % 60 = 2 and 3725 % 60 is 5, which
  // prints 01:02:05.
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// Works from its arguments alone: the caller reads the clock and the language, so a test can ask
// for a given second in a given language. An empty price drops the amount and still names SHARED
// in Russian and English, while the Chinese text drops the whole clause.
FreeFirstHourTexts freeFirstHourTexts(const std::string& lang, std::chrono::seconds left,
                                      const std::string& code, int discountPct,
                                      const std::optional<std::string>& price) {
  // 1380 minutes are 23 hours, so on a 24-hour offer the first-hour wording holds while 23:00:00
  // or more is left, and 22:59:59 gets the other one. The Chinese badge has a single wording and
  // ignores this flag.
  const bool firstHour = left >= kFreeFirstHourVariantFrom;
  const std::string pct = std::to_string(discountPct);
  // Shared by the Russian and English badges; the Chinese badge puts its own together.
  const std::string tail = " · −" + pct + "% (" + code + ") · " + freeFirstHourRemaining(left);
  FreeFirstHourTexts t;
  t.personal = "PERSONAL −" + pct + "% (" + code + ")";
  if (lang == "ru") {
    t.badge = (firstHour ? "ПЕРВЫЙ ЧАС FREE" : "ПРЕДЛОЖЕНИЕ 24 Ч") + tail;
    t.title = "Скидка −" + pct + "% на личный сервер PERSONAL по коду " + code;
    // The full stop sits inside the branch without a price, because "/мес." already ends with one.
    // The English text adds it after the choice instead.
    t.body =
        "В тарифе FREE скорость ограничена 10 Мбит/с. В первые 24 часа после активации FREE "
        "получите −" +
        pct + "% на PERSONAL (до 400 Мбит/с, выделенный IP, до 5 устройств)" +
        (price ? " или тариф SHARED за " + *price + "/мес." : " или тариф SHARED.");
  } else if (lang == "zh") {
    t.badge = "FREE 限时特惠 · -" + pct + "% (" + code + ") · " + freeFirstHourRemaining(left);
    t.title = "使用优惠码 " + code + " 享 PERSONAL 专属服务器 −" + pct + "% 优惠";
    t.body = "FREE 限速 10 Mbps。激活 FREE 后的 24 小时内，PERSONAL 享 −" + pct +
             "%（最高 400 Mbps，独立 IP）" + (price ? "，或选择 SHARED（" + *price + "/月）" : "") +
             "。";
  } else {
    t.badge = (firstHour ? "FIRST HOUR ON FREE" : "24H FREE OFFER") + tail;
    t.title = "Get −" + pct + "% on your own PERSONAL server with code " + code;
    t.body = "FREE is capped at 10 Mbps. For the first 24 hours after activating FREE, get −" +
             pct + "% off PERSONAL (up to 400 Mbps, dedicated IP, up to 5 devices)" +
             (price ? " or choose SHARED for " + *price + "/mo" : " or choose SHARED") + ".";
  }
  return t;
}

TestModeSwitch& freeFirstHourTicker() {
  // Created on the first call and shared by the cards, so a setting made through the returned
  // reference holds for cards mounted afterwards.
  static TestModeSwitch ticker;
  return ticker;
}

Widget FreeFirstHourOfferCard(FreeFirstHourOfferCardOptions o) {
  auto w = std::make_shared<FreeFirstHourCardWidget>();
  w->o = std::move(o);
  return Widget(std::move(w));
}

FreePeriodFacts freePeriodFacts(const FreeVpnLimits& l) {
  FreePeriodFacts f;
  // A period below 1 becomes 30, which also keeps the division for the bar away from zero.
  f.period = l.periodDays < 1 ? 30 : l.periodDays;
  // With no known count the full period stands as left, so a 30-day period reads as active with
  // its bar at the minimum.
  f.left = l.freeDaysLeft.value_or(f.period);
  // A paid unlock wins over the day count and returns before the look is chosen by days, so an
  // unlocked period cannot appear as expiring.
  if (l.freeUnlockedByPaid) {
    f.look = FreePeriodLook::unlocked;
    f.bar = 1.0;
    return f;
  }
  // 7 days left are already expiring and 8 are active. In a period of 7 days or fewer the look is
  // expiring from the first day, unless left is larger than the period.
  f.look = f.left <= 7 ? FreePeriodLook::expiring : FreePeriodLook::active;
  // left can exceed the period or fall below 0, and the clamp holds the used days between 0 and
  // the period. With a period of 30 and 12 left, 18 are used and the bar is 0.6.
  const double used = double(std::clamp<int64_t>(f.period - f.left, 0, f.period));
  // The floor keeps a sliver visible early on: 2 used days of 30 give 0.067, raised to 0.08, while
  // 3 give 0.1 and stand.
  f.bar = std::clamp(used / double(f.period), 0.08, 1.0);
  return f;
}

Widget FreePeriodStatusCard(FreePeriodStatusCardOptions o) {
  const FreeVpnLimits& l = o.limits;
  const FreePeriodFacts f = freePeriodFacts(l);
  const bool unlocked = f.look == FreePeriodLook::unlocked;
  const Color accent = unlocked                             ? kFreeGreen
                       : f.look == FreePeriodLook::expiring ? kFreeAmber
                                                            : kFreeAccentViolet;
  // The badge has its own colours: expiring is red here and amber on the bar, active is blue here
  // and violet on the bar. They agree on green when unlocked.
  const Color badgeFill = unlocked                             ? kFreeGreen
                          : f.look == FreePeriodLook::expiring ? kFreeCardRed
                                                               : kFreeCardBlue;
  const std::string total = std::to_string(f.period), left = std::to_string(f.left);
  Widgets children;
  children.push_back(Row(
      {Container(
           {.padding = EdgeInsets::symmetric(8, 3),
            .decoration = BoxDecoration{.color = badgeFill.withOpacity(0.25),
                                        .radius = BorderRadius::circular(7)},
            .child =
                Text(unlocked ? tr("free_period_unlocked_badge")
                              : trPlural("free_period_badge", static_cast<double>(f.period),
                                         {{"days", total}}),
                     {.key = Key("free-period-badge"),
                      .style = {.size = 11, .weight = FontWeight::bold, .color = Colors::white}})}),
       Expanded(Text(
           unlocked ? tr("free_period_unlocked_status")
                    : trPlural("free_period_days_left", static_cast<double>(f.period),
                               {{"left", left}, {"total", total}}),
           {.key = Key("free-period-status"),
            .style = {.size = 13,
                      .weight = FontWeight::semiBold,
                      .color = f.look == FreePeriodLook::expiring ? kFreeAmber : Colors::white},
            .align = TextAlign::end}))},
      {.spacing = 8}));
  // The layout callback can run after this function has returned, so it captures copies of two
  // plain values. The width is known at layout time: 300 wide with a bar of 0.6 gives 180.
  const double bar = f.bar;
  children.push_back(ClipRounded(
      BorderRadius::circular(3),
      Container({.height = 6.0,
                 .color = kFreeCardTrack,
                 .child = LayoutBuilder([bar, accent](BuildContext&, const Constraints& c) {
                   return Align({.alignment = Alignment::centerLeft(),
                                 .child = Container({.key = Key("free-period-bar"),
                                                     .width = c.maxWidth * bar,
                                                     .height = 6.0,
                                                     .color = accent})});
                 })})));
  // The expiring text prints the days left and picks its plural form by them; the active text does
  // both with the period.
  children.push_back(freeCardBody(
      unlocked ? tr("free_period_unlocked_text")
      : f.look == FreePeriodLook::expiring
          ? trPlural("free_period_expiring_text", double(f.left), {{"left", left}})
          : trPlural("free_period_active_text", static_cast<double>(f.period), {{"days", total}}),
      Key("free-period-text")));
  if (o.route && !o.route->empty())
    children.push_back(freeCardBody(tr("free_period_route_saved", {{"route", *o.route}})));
  // An unlocked period ends the card here, with no referral line and no buttons, so onShared and
  // onPersonal go unused.
  if (!unlocked) {
    // Below 1 bonus day the line is a hint. Otherwise the plural form follows the bonus days, and
    // the number of friends is merely inserted.
    children.push_back(freeCardBody(
        l.freeReferralBonusDays < 1
            ? tr("free_referral_bonus_hint")
            : trPlural("free_referral_bonus_active", static_cast<double>(l.freeReferralBonusDays),
                       {{"bonus", std::to_string(l.freeReferralBonusDays)},
                        {"friends", std::to_string(l.freeReferralsCount)}})));
    children.push_back(
        FreeActions({FreePrimaryAction({.key = Key("free-period-shared"),
                                        .label = sharedOfferLabel(o.upsell.get()),
                                        .onPressed = o.onShared}),
                     FreeOutlineAction({.key = Key("free-period-personal"),
                                        .label = personalOfferFor(o.upsell.get()).label,
                                        .onPressed = o.onPersonal})}));
  }
  return FreePanel(std::move(children), std::nullopt, Key("free-period"));
}

}  // namespace quelvo

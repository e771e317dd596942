/*
 * Turns the referral state into widgets: build puts _body into the page frame, and _body picks a
 * spinner, an error with a retry button, or the column of cards. The cards only read the state.
 * Taps spawn the state's coroutines, whose setState leads to a new build; resuming a reserved
 * payment is the exception and opens its URL directly. Handlers copy the link, code or payout they
 * need, because a reload can replace the summary and lists before the tap comes. The free helpers
 * give cards, banners and rows one look, and their row height, gap and padding have to agree with
 * referralTabHeight.
 */
#include <algorithm>

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "pages/settings/referral_page_state.h"
#include "pages/settings/settings_page_text.h"
#include "services/quelvo_outbound_links.h"
#include "utils/my_navigator.h"
#include "widgets/account/back_page_frame.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/controls.h"
#include "widgets/primary_loading.h"
#include "widgets/referral_program_guide.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo::referral_page {
namespace {

// Neutral tone of the list rows: a person without purchases, a pending reward, the struck amount
// of a reversed one, a payout neither paid nor rejected.
constexpr Color kReferralGrey = Color::argb(0xFF9AA0AE);

// Children are stretched to the card's width, so buttons and rows inside need no width of their
// own, and the card is as high as its content.
Widget referralCard(Key key, Widgets children) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(16),
       .decoration =
           BoxDecoration{.color = app_colors::cardTint, .radius = BorderRadius::circular(16)},
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 10})});
}

// A 46-high button filling its width; filled ones in the accent colour.
Widget referralAction(Key key, IconData icon, const std::string& label, std::function<void()> onTap,
                      bool filled = false) {
  ButtonOptions o{.key = std::move(key),
                  .label = label,
                  .icon = icon,
                  .onPressed = std::move(onTap),
                  .tooltip = label,
                  .height = 46,
                  .expand = true};
  // `filled` picks the widget class as well as the colour; an outlined button keeps its default
  // background.
  if (filled) o.background = signal_colors::referralViolet;
  return filled ? FilledButton(std::move(o)) : OutlinedButton(std::move(o));
}

// One colour serves twice, in full for the text and at 14 percent for the background, so a caller
// chooses success or failure with a single argument.
Widget referralBanner(Key key, const std::string& text, Color color) {
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(12),
                    .decoration = BoxDecoration{.color = color.withOpacity(0.14),
                                                .radius = BorderRadius::circular(12)},
                    .child = settingsPageText(text, 14, color)});
}

// Centred in the tab area, which is 160 high when all three lists are empty and higher when
// another tab has rows.
Widget referralEmpty(Key key, const std::string& text) {
  return Center(settingsPageText(text, 14, app_colors::cardText, std::move(key)));
}

// The skeleton names the fields, a short month and the day without a year; the app's language
// decides their order and wording.
std::string referralDate(ReferralTime at) {
  return formatDateTimeSkeleton(at, "MMMd", Translations::language());
}

// The title stands above the subtitle on the left, the trailing text above the date on the right.
// An empty onTap makes the row read-only.
struct ReferralRowArgs {
  Key key;
  ReferralTime date;
  IconData icon;
  Color iconColor;
  std::string subtitle, title, trailing;
  Color trailingColor;
  std::function<void()> onTap;
  bool strikeTrailing = false;
};

// One 66-high list row; tappable only with onTap.
Widget referralRow(ReferralRowArgs a) {
  TextOptions trailing{
      .style = {.size = 14.0, .weight = FontWeight::semiBold, .color = a.trailingColor}};
  if (a.strikeTrailing) trailing.style.decoration = TextDecoration::lineThrough;
  // The fixed height is one half of the 74 per row in referralTabHeight, the gap of 8 being the
  // other. Title and subtitle are held to one line each to fit into it; a change here needs the
  // same change there.
  Widget body = Container(
      {.height = 66,
       .padding = EdgeInsets::symmetric(12, 8),
       .decoration =
           BoxDecoration{.color = app_colors::cardTint, .radius = BorderRadius::circular(12)},
       .child = Row({Icon(a.icon, {.size = 22, .color = a.iconColor}),
                     Expanded(Column(
                         {settingsPageText(a.title, 14, Colors::white, {}, FontWeight::medium, 1),
                          settingsPageText(a.subtitle, 12, app_colors::cardText, {}, {}, 1)},
                         {.mainAxisAlignment = MainAxisAlignment::center,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .spacing = 2})),
                     Column({Text(a.trailing, std::move(trailing)),
                             settingsPageText(referralDate(a.date), 12, app_colors::cardText)},
                            {.mainAxisAlignment = MainAxisAlignment::center,
                             .crossAxisAlignment = CrossAxisAlignment::end,
                             .spacing = 2})},
                    {.spacing = 12})});
  // The row is announced as one sentence of title, subtitle and trailing text; the date is not
  // part of it.
  const std::string label = a.title + ", " + a.subtitle + ", " + a.trailing;
  // A row with nothing to do is merged into one semantic node and is not made focusable, so a
  // remote control does not stop at it.
  if (!a.onTap) {
    return Semantics(
        {.key = std::move(a.key), .label = label, .merge = true, .child = std::move(body)});
  }
  return MakeTvFocusable({.key = std::move(a.key),
                          .child = std::move(body),
                          .onTap = std::move(a.onTap),
                          .radius = 12,
                          .semanticLabel = label});
}

// The 8 above and 8 below are the 16 that referralTabHeight adds to the rows.
Widget referralList(Widgets rows) {
  return ListViewChildren(std::move(rows), {.padding = EdgeInsets::only(0, 8, 0, 8)});
}

// Puts gaps between the rows but none before the first or after the last. Three rows become five
// widgets, 3 × 66 + 2 × 8 = 214 high; with the list's padding that is 230, within the 238 reserved
// for them.
Widgets referralSpaced(Widgets rows) {
  Widgets out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push_back(SizedBox(0, 8));
    out.push_back(std::move(rows[i]));
  }
  return out;
}

// Expanded makes it a child for a Row: the three figures of the tier card share its width equally.
Widget referralStat(const std::string& value, const std::string& label) {
  return Expanded(Column({settingsPageText(value, 18, Colors::white, {}, FontWeight::semiBold),
                          settingsPageText(label, 12, app_colors::cardText)},
                         {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2}));
}

// The key belongs to the number itself and not to the column around it.
Widget referralBigRate(Key key, const std::string& rate, const std::string& label) {
  return Expanded(
      Column({settingsPageText(rate, 30, Colors::white, std::move(key), FontWeight::bold),
              settingsPageText(label, 12, app_colors::cardText)},
             {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2}));
}

}  // namespace

Widget ReferralPageState::build(BuildContext& context) {
  // The back handler keeps this pointer, so it relies on the context living as long as the frame.
  // onRefresh, by contrast, returns the load's task instead of spawning it, which lets the frame
  // wait for the reload to end.
  BuildContext* at = &context;
  return BackPageFrame(Key("referral-back"), [at] { MyNavigator::pop(*at); },
                       {.key = Key("referral-page"),
                        .title = tr("referral_title"),
                        .children = {_body()},
                        .maxWidth = 560,
                        .onRefresh = [this] { return _load(); }});
}

// What is shown depends first on whether a summary exists and only then on _loading. Once there is
// one, a reload keeps the cards and a failed reload adds an error banner to them.
Widget ReferralPageState::_body() {
  if (_loading && !_summary)
    return Padding(EdgeInsets::symmetric(0, 48),
                   Center(PrimaryLoading(40, Key("referral-loading"))));
  // Reached when the first load has failed and set _error. The retry runs _load, which raises
  // _loading and clears the error, so the spinner comes back.
  if (!_summary) {
    return Padding(EdgeInsets::symmetric(0, 48),
                   Column({Icon(app_icons::cloudOff, {.size = 48, .color = app_colors::cardText}),
                           Text(_error.value_or(tr("unknown_error_2")),
                                {.key = Key("referral-error-state"),
                                 .style = {.size = 15.0, .color = Colors::white},
                                 .align = TextAlign::center}),
                           TextButton({.key = Key("referral-retry"),
                                       .label = tr("try_again"),
                                       .onPressed = [this] { spawn(_load(), "referral load"); }})},
                          {.crossAxisAlignment = CrossAxisAlignment::center,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 12}));
  }
  const ReferralSummary& s = *_summary;
  Widgets column{_tierCard(s), _inviteCard(s), _moneyCard(s), ReferralProgramGuide(s)};
  // Both banners can stand at once. _load clears the error but not the notice, so a "copied"
  // notice stays through a refresh until another notice replaces it.
  if (_notice)
    column.push_back(referralBanner(Key("referral-notice"), *_notice, signal_colors::success));
  if (_error)
    column.push_back(referralBanner(Key("referral-error"), *_error, signal_colors::failure));
  column.push_back(_tabsCard());
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 14});
}

// Shows the level badge, the rates, the progress to the next level and three totals. Whether there
// is a separate rate for first payments decides between two layouts of the upper part.
Widget ReferralPageState::_tierCard(const ReferralSummary& s) {
  Widget badge = Container(
      {.padding = EdgeInsets::symmetric(10, 4),
       .decoration = BoxDecoration{.color = signal_colors::referralViolet.withOpacity(0.25),
                                   .radius = BorderRadius::circular(20)},
       .child =
           settingsPageText(tr("referral_tier_badge", {{"level", std::to_string(s.tier)}}), 13,
                            Colors::white, Key("referral-tier-badge"), FontWeight::semiBold, 1)});
  Widgets children;
  // Below 1 there is no first-payment rate, and the single rate stands beside the badge. Otherwise
  // the badge gets a line of its own and the first and repeat rates share the next one, under a
  // different caption.
  if (s.firstPaymentRateBps < 1) {
    children.push_back(
        Row({std::move(badge), settingsPageText(s.ratePercent(), 30, Colors::white,
                                                Key("referral-rate"), FontWeight::bold)},
            {.spacing = 12}));
    children.push_back(settingsPageText(tr("referral_rate_caption"), 13, app_colors::cardText));
  } else {
    children.push_back(Row({std::move(badge)}));
    children.push_back(Row({referralBigRate(Key("referral-rate-first"), s.firstPaymentRatePercent(),
                                            tr("referral_rate_first_label")),
                            referralBigRate(Key("referral-rate-repeat"), s.ratePercent(),
                                            tr("referral_rate_repeat_label"))},
                           {.spacing = 12}));
    children.push_back(settingsPageText(tr("referral_rate_caption_v2"), 13, app_colors::cardText));
  }
  // nextTierAt is used as the number still missing, not as the total: 3 active with 2 to go gives
  // 3 / (2 + 3) = 0.6. The bar stays full at the top level and when nothing is missing. Testing
  // nextTierAt > 0 keeps the divisor from being zero when nobody is active yet.
  double progress = 1;
  if (s.nextTier != 0 && s.nextTierAt > 0)
    progress = std::clamp(
        static_cast<double>(s.active) / static_cast<double>(s.nextTierAt + s.active), 0.0, 1.0);
  children.push_back(ProgressBar({.key = Key("referral-tier-progress"),
                                  .value = progress,
                                  .color = signal_colors::referralViolet}));
  // A nextTier of 0 means the top level. Otherwise the missing number chooses the plural form of
  // the text.
  children.push_back(settingsPageText(
      s.nextTier != 0 ? trPlural("referral_next_tier", static_cast<double>(s.nextTierAt),
                                 {{"rate", s.nextRatePercent()}})
                      : tr("referral_top_tier"),
      13, app_colors::cardText, Key("referral-next-tier")));
  children.push_back(Row({referralStat(std::to_string(s.invited), tr("referral_stat_invited")),
                          referralStat(std::to_string(s.active), tr("referral_stat_active")),
                          referralStat(referralMoney(s.earned), tr("referral_stat_earned"))}));
  return referralCard(Key("referral-tier-card"), std::move(children));
}

// Gathers the ways to invite: the tariff offered, the invitee discount, the link, sharing, the QR
// sheet and the code. The tariff picker and the discount row appear only if the summary has them.
Widget ReferralPageState::_inviteCard(const ReferralSummary& s) {
  Widgets children{
      settingsPageText(tr("referral_invite_title"), 17, Colors::white, {}, FontWeight::semiBold),
      settingsPageText(tr("referral_invite_hint"), 13, app_colors::cardText)};
  if (s.invitePlan) {
    // A plan name that matches no known tariff hides the picker, since there would be no option to
    // mark as selected. _planShown prefers the plan being saved, so the mark moves before the
    // server has answered.
    if (const auto shown = inviteTariffFromWire(_planShown())) {
      children.push_back(InviteTariffPicker(
          {.key = Key("referral-invite-tariff"),
           .percent = _promoPercentShown(),
           .options = _tariffOptions(s),
           .selected = *shown,
           .onSelect = [this](InviteTariff t) { spawn(_selectInvitePlan(t), "referral plan"); },
           .busy = _planSaving}));
    }
  }
  // Shown even when the promo is unavailable; _promoRow then draws it disabled, with the reason.
  if (s.inviteePromo) children.push_back(_promoRow(*s.inviteePromo));
  const std::string shownLink = referralLinkWithoutScheme(s.link);
  // The shown text lacks the scheme and may be cut by the ellipsis, but a tap copies the whole
  // s.link. It is forced left to right because a right-to-left language could otherwise reorder
  // the parts of the link.
  children.push_back(MakeTvFocusable(
      {.key = Key("referral-link"),
       .child = Container(
           {.padding = EdgeInsets::symmetric(12, 12),
            .decoration = BoxDecoration{.color = Color::argb(0x22FFFFFF),
                                        .radius = BorderRadius::circular(12)},
            .child = Row({Expanded(Text(shownLink, {.style = {.size = 14.0, .color = Colors::white},
                                                    .maxLines = 1,
                                                    .overflow = TextOverflow::ellipsis,
                                                    .direction = TextDirection::ltr})),
                          Icon(Icons::contentCopy, {.size = 20, .color = app_colors::cardText})},
                         {.spacing = 8})}),
       .onTap =
           [this, link = s.link] {
             spawn(_copy(link, tr("referral_link_copied"), "link"), "referral copy");
           },
       .radius = 12,
       .semanticLabel = tr("copy") + ": " + shownLink}));
  // Neither button tests for a link here: _share and _showQr return at once when it is empty.
  children.push_back(
      Row({Expanded(referralAction(
               Key("referral-share"), Icons::share, tr("referral_share"),
               [this] { spawn(_share(), "referral share"); }, true)),
           Expanded(referralAction(Key("referral-qr"), Icons::qrCode, tr("referral_qr"),
                                   [this] { spawn(_showQr(), "referral qr"); }))},
          {.spacing = 10}));
  children.push_back(
      Row({settingsPageText(tr("referral_code_label"), 13, app_colors::cardText),
           MakeTvFocusable(
               {.key = Key("referral-code"),
                .child = Container({.padding = EdgeInsets::symmetric(8, 4),
                                    .color = Colors::transparent,  // the whole code takes the tap
                                    .child = Text(s.code, {.style = {.size = 16.0,
                                                                     .weight = FontWeight::bold,
                                                                     .color = Colors::white,
                                                                     .letterSpacing = 3}})}),
                .onTap =
                    [this, code = s.code] {
                      // The last argument only labels the event, telling a copied code from a
                      // copied link.
                      spawn(_copy(code, tr("referral_code_copied"), "code"), "referral copy");
                    },
                .semanticLabel = tr("referral_code_label") + " " + s.code})},
          {.spacing = 8}));
  return referralCard(Key("referral-invite-card"), std::move(children));
}

// Offers the invitee discount as a row with a switch. Title, hint and rewards text are shown in
// either case; an unavailable promo adds a line saying so and loses its handlers.
Widget ReferralPageState::_promoRow(const ReferralInviteePromo& promo) {
  // Availability comes first: a promo saved as enabled but not available is drawn as off. If it is
  // available, the value being saved counts before the saved one, the same rule as in
  // _promoPercentShown, so the switch and the prices in the picker change together.
  const bool on = promo.available && _promoOverride.value_or(promo.enabled);
  const Color text = promo.available ? Colors::white : app_colors::cardText;
  Widgets lines{settingsPageText(tr("referral_invitee_promo_title",
                                    {{"percent", std::to_string(promo.percent)}}),
                                 14, text, {}, FontWeight::semiBold),
                settingsPageText(tr("referral_invitee_promo_hint", {{"code", promo.code}}), 12,
                                 app_colors::cardText),
                settingsPageText(tr("referral_invitee_promo_rewards",
                                    {{"percent", std::to_string(promo.percent)}}),
                                 12, app_colors::cardText)};
  if (!promo.available)
    lines.push_back(settingsPageText(tr("referral_invitee_promo_unavailable"), 12,
                                     Color::argb(0xFFE0B25C),
                                     Key("referral-invitee-promo-unavailable")));
  // Left empty for an unavailable promo, which gives the switch no action. The row below follows
  // the same rule for its tap.
  std::function<void(bool)> change;
  if (promo.available) change = [this](bool v) { spawn(_toggleInviteePromo(v), "referral promo"); };
  Widget row = Container(
      {.padding = EdgeInsets::all(12),
       .decoration =
           BoxDecoration{.color = Color::argb(0x10FFFFFF), .radius = BorderRadius::circular(12)},
       .child = Row(
           {Icon(app_icons::gift,
                 {.size = 24, .color = on ? signal_colors::referralViolet : app_colors::cardText}),
            Expanded(Column(std::move(lines), {.crossAxisAlignment = CrossAxisAlignment::start,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 2})),
            Switch({.key = Key("referral-invitee-promo-switch"),
                    .value = on,
                    .onChanged = change,
                    .activeColor = signal_colors::referralViolet,
                    .label = tr("referral_invitee_promo_title",
                                {{"percent", std::to_string(promo.percent)}})})},
           {.spacing = 12})});
  // The whole row can be focused and toggled, so a remote control need not reach the small switch.
  return MakeTvFocusable({.key = Key("referral-invitee-promo"),
                          .child = std::move(row),
                          .onTap = promo.available ? std::function<void()>([this, on] {
                            // Asks for the opposite of the value drawn in this build. A second tap
                            // before the save ends is dropped by _promoSaving.
                            spawn(_toggleInviteePromo(!on), "referral promo");
                          })
                                                   : std::function<void()>(),
                          .radius = 12,
                          .semanticLabel = tr("referral_invitee_promo_title",
                                              {{"percent", std::to_string(promo.percent)}})});
}

// Lists the money from top to bottom: balance, pending amount, reserved payments, spending, payout
// and the weekly payout. Parts that do not apply are left out, but the payout button and its
// minimum are there in every case.
Widget ReferralPageState::_moneyCard(const ReferralSummary& s) {
  Widgets children{settingsPageText(tr("referral_balance_title"), 13, app_colors::cardText),
                   settingsPageText(referralMoney(s.balance), 32, Colors::white,
                                    Key("referral-balance"), FontWeight::bold)};
  // holdDays goes in twice, as the count that picks the plural form and as the text put into it.
  if (s.pending > 0) {
    children.push_back(Row(
        {Icon(app_icons::clock, {.size = 16, .color = app_colors::cardText}),
         Expanded(settingsPageText(
             trPlural("referral_pending_hint", static_cast<double>(s.holdDays),
                      {{"amount", referralMoney(s.pending)}, {"days", std::to_string(s.holdDays)}}),
             12, app_colors::cardText))},
        {.spacing = 6}));
  }
  // Each reserved payment gets its line even if it cannot be resumed, so the user can see where a
  // part of the bonus is tied up. Keys carry the invoice number, which tells several payments
  // apart.
  for (const ReservedReferralPayment& r : s.reservedPayments) {
    children.push_back(settingsPageText(
        tr("bonus_reserved",
           {{"invoice", std::to_string(r.invoiceId)}, {"amount", referralMoney(r.bonusAmount)}}),
        13, Colors::white, Key("bonus-reserved-" + std::to_string(r.invoiceId))));
    // Resuming needs both gateway access, as found by the last load, and an https URL; an empty or
    // unreadable one yields no button.
    if (_gatewayAllowed && referralResumable(r.paymentUrl)) {
      children.push_back(
          Align({.alignment = Alignment::centerLeft(),
                 .child = TextButton({.key = Key("bonus-resume-" + std::to_string(r.invoiceId)),
                                      .label = tr("bonus_resume"),
                                      .onPressed = [url = r.paymentUrl] {
                                        // The URL goes to an external application, and the page
                                        // does not reload afterwards. The handler holds its own
                                        // copy, as the loop variable refers into a summary that a
                                        // reload replaces.
                                        spawn(launchUrl(url, LaunchMode::externalApplication),
                                              "bonus resume");
                                      }})}));
    }
  }
  // Three conditions have to hold: gateway access, the summary's permission to spend and a balance
  // above zero. _spendOnServices asks for access again at the tap, so this value may be out of
  // date without harm.
  if (_gatewayAllowed && s.canSpend && s.balance > 0) {
    children.push_back(referralAction(
        Key("bonus-services"), app_icons::shoppingCart, tr("bonus_services"),
        [this] { spawn(_spendOnServices(), "referral spend"); }, true));
  }
  // The minimum only changes the look. With a minimum of 20, a balance of 12.50 gives an outlined
  // button and 20 a filled one, but both open the payout sheet.
  children.push_back(referralAction(
      Key("referral-payout-request"), app_icons::bank, tr("referral_payout_request"),
      [this] { spawn(_openPayout(), "referral payout"); }, s.balance >= s.minPayout));
  children.push_back(settingsPageText(
      tr("referral_payout_hint", {{"min", referralMoney(s.minPayout)}}), 12, app_colors::cardText));
  if (s.weeklyPayout) {
    Widgets weekly{settingsPageText(tr("referral_weekly_payout_hint",
                                       {{"threshold", referralMoney(s.weeklyPayout->threshold)}}),
                                    13, Colors::white)};
    // The wallet line appears only if there is a short form of the address to show; the threshold
    // text stands without it.
    if (const auto wallet = s.weeklyPayout->walletShort())
      weekly.push_back(settingsPageText(tr("referral_weekly_payout_wallet", {{"address", *wallet}}),
                                        13, signal_colors::success, Key("referral-weekly-wallet")));
    children.push_back(Container(
        {.key = Key("referral-weekly-payout"),
         .padding = EdgeInsets::all(12),
         .decoration =
             BoxDecoration{.color = Color::argb(0x10FFFFFF), .radius = BorderRadius::circular(12)},
         .child = Column(std::move(weekly), {.crossAxisAlignment = CrossAxisAlignment::start,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 4})}));
  }
  return referralCard(Key("referral-money-card"), std::move(children));
}

// The bar and the view share one controller, so a tap on a tab and a change in the view stay in
// step. The order people, rewards, payouts has to be the same in the titles, the children and
// kReferralTabNames, and their number has to match the controller's three. Both widgets get a
// plain pointer; the state owns the controller until dispose.
Widget ReferralPageState::_tabsCard() {
  return referralCard(
      Key("referral-tabs-card"),
      {TabBar({.key = Key("referral-tab"),
               .controller = _tabs.get(),
               .tabs = {tr("referral_tab_people"), tr("referral_tab_rewards"),
                        tr("referral_tab_payouts")}}),
       SizedBox({.height = _tabHeight(),
                 .child = TabView({.key = Key("referral-tabs"),
                                   .controller = _tabs.get(),
                                   .children = {_peopleTab(), _rewardsTab(), _payoutsTab()}})})});
}

// One row per invited person, in the order the server sent them.
Widget ReferralPageState::_peopleTab() {
  if (_people.empty())
    return referralEmpty(Key("referral-people-empty"), tr("referral_people_empty"));
  Widgets rows;
  for (size_t i = 0; i < _people.size(); ++i) {
    const ReferralPerson& p = _people[i];
    // Purchases decide the icon and the subtitle, earnings the amount on the right. Somebody with
    // one purchase that has earned nothing so far gets the success icon but a grey dash.
    const bool paying = p.purchases >= 1;
    // Persons are keyed by their position, so a key belongs to a place in the list and not to a
    // person; after a reload it may stand for somebody else.
    rows.push_back(referralRow(
        {.key = Key("referral-person-" + std::to_string(i)),
         .date = p.joinedAt,
         .icon = paying ? app_icons::attachMoney : Icons::person,
         .iconColor = paying ? signal_colors::success : kReferralGrey,
         .subtitle = paying ? tr("referral_person_paying", {{"count", std::to_string(p.purchases)}})
                            : tr("referral_person_no_purchases"),
         .title = p.emailMasked,
         .trailing = p.earned > 0 ? referralMoney(p.earned) : "—",
         .trailingColor = p.earned > 0 ? signal_colors::success : kReferralGrey}));
  }
  return referralList(referralSpaced(std::move(rows)));
}

// Puts together up to two parts, the kind of reward and its status. A reward neither reversed nor
// pending has no status part.
std::string ReferralPageState::_rewardSubtitle(const ReferralReward& reward) const {
  std::optional<std::string> status;
  // Reversed is tested before pending, so a reward that is both reads as reversed. The waiting
  // time comes from the summary and not from the reward, and is 0 without a summary.
  if (reward.isReversed())
    status = tr("referral_reward_reversed");
  else if (reward.isPending())
    status =
        trPlural("referral_reward_pending", static_cast<double>(_summary ? _summary->holdDays : 0),
                 {{"days", std::to_string(_summary ? _summary->holdDays : 0)}});
  // Without a kind the status stands alone, and if there is none either, the reward is called
  // available, with its rate.
  if (!reward.kind) {
    if (status) return *status;
    return tr("referral_reward_available", {{"rate", reward.ratePercent()}});
  }
  // The translation key is built from the kind, so a new kind needs an entry of its own. A pending
  // reward of a known kind reads as the kind's text, " · " and the waiting text.
  std::string out = tr("referral_reward_kind_" + *reward.kind, {{"rate", reward.ratePercent()}});
  if (status) out += " · " + *status;
  return out;
}

// One row per reward, keyed by its id. The icon, its colour and the subtitle follow the same order
// of tests, so they agree with each other.
Widget ReferralPageState::_rewardsTab() {
  if (_rewards.empty())
    return referralEmpty(Key("referral-rewards-empty"), tr("referral_rewards_empty"));
  Widgets rows;
  for (const ReferralReward& r : _rewards) {
    // A reversed reward keeps its amount, but grey and struck through. A pending one differs only
    // in its icon and subtitle: the amount already has the success colour.
    const bool reversed = r.isReversed();
    rows.push_back(referralRow({.key = Key("referral-reward-" + std::to_string(r.id)),
                                .date = r.createdAt,
                                .icon = reversed        ? app_icons::undo
                                        : r.isPending() ? app_icons::clock
                                                        : Icons::check,
                                .iconColor = reversed        ? signal_colors::failure
                                             : r.isPending() ? kReferralGrey
                                                             : signal_colors::success,
                                .subtitle = _rewardSubtitle(r),
                                .title = r.emailMasked,
                                .trailing = referralMoney(r.amount),
                                .trailingColor = reversed ? kReferralGrey : signal_colors::success,
                                .strikeTrailing = reversed}));
  }
  return referralList(referralSpaced(std::move(rows)));
}

// One row per payout, with the icon and colour taken from its status. A row can be tapped only
// while the payout is open.
Widget ReferralPageState::_payoutsTab() {
  if (_payouts.empty())
    return referralEmpty(Key("referral-payouts-empty"), tr("referral_payouts_empty"));
  Widgets rows;
  for (const ReferralPayout& p : _payouts) {
    // The hourglass in grey is the starting point and stays for any status not named below. A
    // cancelled payout changes the icon alone and remains grey, while paid and rejected set both.
    IconData icon = app_icons::hourglass;
    Color color = kReferralGrey;
    if (p.status == "paid")
      icon = app_icons::done, color = signal_colors::success;
    else if (p.status == "rejected")
      icon = app_icons::block, color = signal_colors::failure;
    else if (p.status == "canceled")
      icon = app_icons::undo;
    std::function<void()> onTap;
    // A tap starts the cancellation directly, with no question in between. The payout is captured
    // by value, since _payouts may be replaced by a reload while the row's handler still exists.
    if (p.isOpen()) onTap = [this, p] { spawn(_cancelPayout(p), "referral cancel payout"); };
    // A note takes the place of the masked destination in the subtitle. The title's translation
    // key is built from the status, so a new status needs its own entry.
    rows.push_back(
        referralRow({.key = Key("referral-payout-" + std::to_string(p.id)),
                     .date = p.requestedAt,
                     .icon = icon,
                     .iconColor = color,
                     .subtitle = p.note.empty() ? p.destinationMasked() : p.note,
                     .title = tr("referral_payout_status_" + p.status),
                     .trailing = referralMoney(p.amount),
                     .trailingColor = p.status == "paid" ? signal_colors::success : kReferralGrey,
                     .onTap = std::move(onTap)}));
  }
  return referralList(referralSpaced(std::move(rows)));
}

}  // namespace quelvo::referral_page

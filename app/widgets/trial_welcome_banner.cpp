/*
 * Builds the scrolling welcome page for a trial offer and the renewal, cancel and management
 * helpers that go with it. The state builds one column from the options and wraps it in a scroll
 * view sized to the available height; after its first frame it reports once through onShown.
 * Whether the offer is crypto-only is read once per column and decides the badge, title, terms,
 * button label and the rows below it. In the cancel and management helpers a null offer selects
 * the store variant and a given offer the gateway one.
 */
#include "widgets/trial_welcome_banner.h"

#include "localization/app_languages.h"
#include "localization/translations.h"
#include "services/my_api/site_endpoint.h"
#include "services/quelvo_outbound_links.h"
#include "utils/service_dates.h"
#include "widgets/app_icons.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/checkout/crypto_how_to.h"
#include "widgets/checkout/crypto_only_note.h"
#include "widgets/checkout/store_subscription_button.h"
#include "widgets/icon_mark.h"
#include "widgets/primary_loading.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/store_trial_notice.h"
#include "widgets/text.h"
#include "widgets/trial_welcome_parts.h"

namespace quelvo {
namespace {

// The button shows only an icon, so the translated close text is passed as its label. The focus
// radius of 20 is half the 40 wide mark, which lets the focus outline follow the circle.
Widget trialWelcomeHeader(std::function<void()> onClose) {
  namespace t = trial_welcome_colors;
  const std::string close = tr("trial_welcome_close");
  Widget button =
      Pressable({.key = Key("trial-offer-close"),
                 .onPressed = std::move(onClose),
                 .focusRadius = 20,
                 .label = close,
                 .child = IconMark(40, {.color = t::chip, .circle = true},
                                   Icon(Icons::close, {.size = 22, .color = Colors::white}))});
  return Row({Expanded(Text("QUELVOVPN", {.style = {.size = 14,
                                                    .weight = FontWeight::bold,
                                                    .color = Colors::white,
                                                    .letterSpacing = 3}})),
              std::move(button)},
             {.crossAxisAlignment = CrossAxisAlignment::center});
}

Widget trialWelcomeEmblem() {
  namespace t = trial_welcome_colors;
  return Center(Container({.width = 96.0,
                           .height = 96.0,
                           .decoration = BoxDecoration{.color = t::chip, .circle = true},
                           .alignment = Alignment::center(),
                           .child = TarnelLogo(54)}));
}

// Takes a translation key, not finished text, and looks it up during the build, so a rebuild after
// a language change shows the new wording. The expanded text takes the free width and pushes the
// check mark to the far end.
Widget trialWelcomeBenefit(const IconData& icon, const char* key) {
  namespace t = trial_welcome_colors;
  return Row({Icon(icon, {.size = 22, .color = t::accent}), SizedBox(12, 0),
              Expanded(Text(tr(key), {.style = {.size = 15, .color = Colors::white}})),
              Icon(Icons::check, {.size = 20, .color = t::green})},
             {.crossAxisAlignment = CrossAxisAlignment::center});
}

// Stacks the rows from top to bottom with a gap of 18 between neighbours. Without an extra action
// a trial gives 12 children and a crypto-only offer 10: the crypto column has its how-to in place
// of the cancel text and lacks the one-time hint and button. The callbacks are copied from the
// options, so the column does not depend on them after it is built.
Widget trialWelcomeColumn(const TrialWelcomeBannerOptions& o, const std::string& locale) {
  namespace t = trial_welcome_colors;
  const bool crypto = o.offer.cryptoOnly();
  Widgets rows{trialWelcomeHeader(o.onClose), trialWelcomeEmblem()};
  rows.push_back(Center(Container(
      {.padding = EdgeInsets::symmetric(12, 6),
       .decoration = BoxDecoration{.color = t::chip, .stadium = true},
       .child =
           Text(tr(crypto ? "crypto_only_badge" : "trial_welcome_badge"),
                {.key = Key("trial-offer-badge"),
                 .style = {.size = 13, .weight = FontWeight::semiBold, .color = t::accent}})})));
  rows.push_back(Semantics(
      {.role = SemanticsRole::header,
       .child = Text(tr(crypto ? "crypto_only_welcome_title" : "trial_welcome_title"),
                     {.key = Key("trial-offer-title"),
                      .style = {.size = 26, .weight = FontWeight::bold, .color = Colors::white},
                      .align = TextAlign::center})}));
  // The crypto branch reads no price, period or first-charge day anywhere in this column. Keep it
  // that way when adding rows: TrialTerms and the cancel text both need an offer that carries a
  // first charge.
  rows.push_back(crypto ? MakeCryptoOnlyNote() : TrialTerms(o.offer, locale));
  rows.push_back(Column({trialWelcomeBenefit(Icons::public_, "trial_welcome_locations"),
                         trialWelcomeBenefit(app_icons::shield, "trial_welcome_privacy"),
                         trialWelcomeBenefit(app_icons::tune, "trial_welcome_features")},
                        {.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min,
                         .spacing = 12}));
  // Both modes share this key and onTry; only the label differs. Whoever supplies onTry must
  // therefore tell a trial from a one-time crypto payment itself.
  rows.push_back(
      MakeStoreSubscriptionButton({.key = Key("trial-offer-primary"),
                                   .label = tr(crypto ? "crypto_only_pay_once" : "store_try_free"),
                                   .onPressed = o.onTry}));
  if (crypto) {
    rows.push_back(MakeCryptoHowTo());
  } else {
    rows.push_back(
        Text(trialCancelText(&o.offer, locale), {.key = Key("trial-offer-cancel-text"),
                                                 .style = {.size = 12.5, .color = t::muted},
                                                 .align = TextAlign::center}));
  }
  // An empty widget is skipped instead of pushed, so it does not become a child of the spaced
  // column.
  if (o.extraAction) rows.push_back(o.extraAction);
  rows.push_back(OfferDivider());
  // With crypto the primary button is already the one-time payment, so this second way to buy once
  // belongs to the trial alone.
  if (!crypto) {
    rows.push_back(Text(tr("trial_welcome_onetime_hint"),
                        {.style = {.size = 13, .color = t::muted}, .align = TextAlign::center}));
    rows.push_back(OutlinedChoice({.key = Key("trial-offer-buy-once"),
                                   .label = tr("trial_welcome_onetime_cta"),
                                   .onPressed = o.onOneTime,
                                   .border = t::accent,
                                   .text = Colors::white}));
  }
  rows.push_back(OutlinedChoice({.key = Key("trial-offer-defer"),
                                 .label = tr("trial_welcome_later"),
                                 .onPressed = o.onLater,
                                 .border = t::mutedBorder,
                                 .text = t::muted}));
  return Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 18});
}

// Remembers whether this showing was reported. The flag lives in the state, so rebuilds with new
// options do not report again, while a newly created state does.
class TrialWelcomeBannerState : public State<TrialWelcomeBanner> {
 public:
  void initState() override {
    const Alive alive = this->alive();
    // The callback runs after the frame, when the state may already be gone. The alive token is
    // captured by value and tested first, because mounted() and shown_ can only be read while the
    // state exists.
    addPostFrameCallback([this, alive] {
      if (!alive || !mounted() || shown_) return;
      // Set before the callback runs, so nothing that onShown triggers can cause a second report.
      shown_ = true;
      // Read from the widget at this moment, so options replaced since initState are the ones
      // used.
      if (widget().o.onShown) widget().o.onShown();
    });
  }
  Widget build(BuildContext& context) override {
    namespace t = trial_welcome_colors;
    const TrialWelcomeBannerOptions& o = widget().o;
    // Built outside the layout callback: a change of size alone reuses this column and does not
    // look up the texts again.
    Widget column = trialWelcomeColumn(o, serviceDateLocale(context));
    Widget body = LayoutBuilder([column](BuildContext&, const Constraints& c) {
      // Lets the content nearly fill the height while longer content scrolls. A height of 800
      // gives a minimum of 766, and a height of 30 gives 0 instead of -4. An unbounded height also
      // gives 0, since infinity minus 34 would still be an infinite minimum.
      const double minHeight = std::isfinite(c.maxHeight) ? std::max(0.0, c.maxHeight - 34) : 0;
      return ScrollView({.key = Key("trial-offer-scroll"),
                         .child = Center(ConstrainedBox(
                             {.maxWidth = kTrialWelcomeMaxWidth,
                              .child = ConstrainedBox(
                                  {.minHeight = minHeight,
                                   .child = Padding(EdgeInsets::symmetric(24, 20), column)})}))});
    });
    return Container(
        {.key = Key("trial-offer-welcome"),
         .decoration = BoxDecoration{.gradient = Gradient::linear(
                                         Alignment::topLeft(), Alignment::bottomRight(),
                                         {{.position = 0, .color = t::gradientTop},
                                          {.position = 1, .color = t::gradientBottom}})},
         .child = std::move(body)});
  }

 private:
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<StateBase> TrialWelcomeBanner::createState() const {
  return std::make_unique<TrialWelcomeBannerState>();
}

Widget MakeTrialWelcomeBanner(TrialWelcomeBannerOptions options) {
  return std::make_shared<TrialWelcomeBanner>(std::move(options));
}

// Takes price and period from the same calls as TrialTerms, so the two texts agree for one offer.
std::string trialRenewalText(const TrialOffer& offer) {
  return tr("store_trial_then",
            {{"price", offer.price()}, {"period", StoreTrialNotice::periodLabel(offer.period())}});
}

std::string trialCancelText(const TrialOffer* offer, std::string_view locale) {
  // Must come before the gateway wording, which dereferences the offer to find the charge day.
  if (!offer) return tr("trial_welcome_cancel_apple", {{"date", ""}});
  return tr("trial_welcome_cancel_gateway", {{"date", trialFirstChargeDay(*offer, locale)}});
}

// With an offer the page is on the site, under the path prefix of the current interface language;
// a null offer leads to the fixed store page. The launch is spawned, so the function returns
// without its result.
void manageTrialSubscription(const TrialOffer* offer) {
  std::string url = offer ? SiteEndpoint::url(websiteLocalePrefix(Translations::language()) +
                                              "/account-page/active-services")
                          : std::string(kTrialStoreManagementUrl);
  spawn(launchUrl(std::move(url), LaunchMode::externalApplication), "manage trial subscription");
}

}  // namespace quelvo

// The Happ connect page's frame, selector, banner, error card, the two layouts of a loaded link
// and the paywall.
#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/happ/happ_connect_state.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

using happ::WidthClass;
namespace palette = happ::palette;

// The bar is stacked over the scroll view instead of above it, so the content must leave this much
// room for it; the body adds it to the system's top inset.
constexpr double kAppBarHeight = 56;
// Shares of the wide layout's two columns: 11 + 9 = 20, so once the gap between them is taken off,
// the left one gets 55% and the right one 45%. With 1000 to divide, that is 550 and 450.
constexpr int kWideLeftFlex = 11;
constexpr int kWideRightFlex = 9;

}  // namespace

// Composes the whole page from the state's fields. The content is built inside a LayoutBuilder
// because the width class, and with it the layout, margins and sizes, depends on the width the
// page is given.
Widget HappConnectPageState::build(BuildContext& context) {
  BuildContext* at = &context;
  Widget back = PrimaryIconButton({.key = Key("happ-back"),
                                   .icon = Icons::arrowBack,
                                   .onPressed =
                                       [at] {
                                         // The navigator is looked up at the tap, and without one
                                         // the tap does nothing. maybePop leaves the route free to
                                         // refuse the pop.
                                         if (NavigatorState* nav = navigatorOf(*at))
                                           nav->maybePop();
                                       },
                                   .tooltip = tr("back")});
  Widget bar = QuelvoAppBar({.title = AppBarTitleText(tr("happ_nav_title")), .leading = back});
  // Read from the page's own context and captured by value, so the layout callback doesn't depend
  // on the context it is handed.
  const double topInset = mediaOf(context).padding.top;
  Widget body = LayoutBuilder([this, topInset](BuildContext&, const Constraints& c) {
    const WidthClass widthClass = happ::widthClassOf(c.maxWidth);
    const bool wide = widthClass == WidthClass::wide;
    Widgets column;
    // With no service or a single one there is nothing to choose, so the selector is left out.
    if (_services.size() > 1) column.push_back(_buildServiceSelector(widthClass));
    // The banner is independent of the branches below: it can stand above the spinner, the paywall
    // or a loaded link.
    if (_status) column.push_back(_buildFeedbackBanner());
    // The order of these branches is the priority: loading hides the rest, the paywall comes
    // before a missing link, and the two paid layouts come last. They dereference _link, which is
    // valid because the branch before them has caught the empty case.
    if (_loading) {
      column.push_back(
          Padding(EdgeInsets::symmetric(0, 48), Center(PrimaryLoading(40, Key("happ-loading")))));
    } else if (_paywall) {
      column.push_back(_buildFreePaywallContent(wide));
    } else if (!_link) {
      column.push_back(_buildErrorRetryCard());
    } else if (wide) {
      column.push_back(_buildDesktopPaidLayout(*_link));
    } else {
      column.push_back(_buildMobilePaidLayout(*_link, widthClass == WidthClass::compact));
    }
    // The margin depends on the width class alone, while the top padding also clears the bar. With
    // an inset of 24 the content starts at 24 + 56 + 20 = 100 when wide and at 24 + 56 + 6 = 86
    // otherwise.
    const double margin = happ::sideMarginOf(widthClass);
    return ScrollView(
        {.key = Key("happ-connect-scroll"),
         .controller = &_scroll,
         .padding = EdgeInsets{.left = margin,
                               .top = topInset + kAppBarHeight + (wide ? 20.0 : 6.0),
                               .right = margin,
                               .bottom = 28},
         .child = Center(Container(
             {.maxWidth = wide ? happ::kWideMaxContentWidth : happ::kNarrowMaxContentWidth,
              .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 12})}))});
  });
  // The observer gets the same controller as the scroll view, so both refer to one scroll
  // position; giving either another controller would part the bar from the content. The bar comes
  // last in the stack and is therefore painted over the body.
  return PrimaryBackground(
      BarScrollObserver(
          &_scroll,
          Stack({PositionedFill(body), Positioned({.left = 0, .top = 0, .right = 0, .child = bar})},
                {.fit = StackFit::expand})),
      BgType::simple, Key("happ-connect-page"));
}

// Builds one pill per service in list order, in a strip that scrolls sideways, so many services
// neither wrap nor make the page taller.
Widget HappConnectPageState::_buildServiceSelector(WidthClass widthClass) {
  const bool compact = widthClass == WidthClass::compact;
  // Labels and pill texts are lists parallel to _services, matched by index: entry i of each
  // describes service i. Filtering or sorting one of them alone would put a wrong name on a pill.
  const std::vector<ServiceLocationLabel> labels =
      serviceLocationLabels(_services, Translations::language());
  const std::vector<std::string> places = happ::servicePillTexts(_services, labels);
  Widgets pills;
  // The loop ends at the shorter of services and labels. The pill texts are read at the same index
  // without a bound of their own, so there must be one for each index visited.
  for (size_t i = 0; i < _services.size() && i < labels.size(); ++i) {
    // The id is copied into the tap callback, so a later tap still selects this service even if
    // the list has been replaced or reordered since the pill was built.
    const std::string id = _services[i]->id;
    pills.push_back(happ::ServicePill(
        labels[i], places[i], _selectedServiceId == id, compact, [this, id] { _selectService(id); },
        Key("happ-service-pill-" + id)));
  }
  return SizedBox(
      {.height = compact ? 34.0 : 40.0,
       .child = ScrollView(
           {.key = Key("happ-service-selector"),
            .axis = Axis::horizontal,
            .child = Row(std::move(pills), {.mainAxisSize = MainAxisSize::min, .spacing = 8})})});
}

// Needs a status text: it dereferences _status, and build() calls it just when one is set.
Widget HappConnectPageState::_buildFeedbackBanner() {
  // One tint colours the fill at 12%, the border at 50% and the icon in full, so success and error
  // differ in this choice and the icon alone.
  const Color tint = _statusIsError ? palette::red : palette::green;
  return Container(
      {.key = Key("happ-feedback-banner"),
       .padding = EdgeInsets::symmetric(14, 10),
       .decoration = BoxDecoration{.color = tint.withAlpha(0.12),
                                   .border = {1, tint.withAlpha(0.5)},
                                   .radius = BorderRadius::circular(12)},
       .child = Row(
           {Icon(_statusIsError ? Icons::error : Icons::checkCircle, {.size = 18, .color = tint}),
            Expanded(Text(*_status, {.key = Key("happ-feedback-text"),
                                     .style = {.size = 13.0, .color = palette::text}}))},
           {.spacing = 10})});
}

// Stands in for the content when loading has ended with neither a paywall nor a link. Without a
// stored status it shows the general error text, so the card is not blank. Retry starts the
// initial load again as a spawned task, because a button callback cannot await.
Widget HappConnectPageState::_buildErrorRetryCard() {
  return Container(
      {.key = Key("happ-error-card"),
       .padding = EdgeInsets::all(20),
       .decoration = BoxDecoration{.color = palette::card,
                                   .border = {1, palette::cardBorder},
                                   .radius = BorderRadius::circular(18)},
       .child = Column(
           {Text(_status.value_or(tr("unexpected_error")),
                 {.key = Key("happ-error-text"),
                  .style = {.size = 14.0, .color = palette::text, .height = 1.35},
                  .align = TextAlign::center}),
            Center(OutlinedButton({.key = Key("happ-retry-button"),
                                   .label = tr("pe_retry"),
                                   .icon = Icons::refresh,
                                   .onPressed = [this] { spawn(_loadInitial(), "happ retry"); },
                                   .foreground = palette::text}))},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 14})});
}

// The cards that both paid layouts share, in display order. A link with multiRouteX2 gives two,
// the profile and the routes matrix; any other gives the profile, the single location and, if the
// policy allows, the upgrade offer.
Widgets HappConnectPageState::_linkCards(const HappSubLink& link, bool roomy,
                                         bool hideSubtitleWhenQrOpen) {
  Widgets cards;
  cards.push_back(_buildHeroProfileCard(link, roomy, hideSubtitleWhenQrOpen));
  cards.push_back(link.multiRouteX2 ? _buildRoutesMatrixCard(link, roomy)
                                    : _buildSingleLocationCard(roomy));
  // The offer is skipped for a link that already has the double route, whatever the policy says.
  if (!link.multiRouteX2 && HappConnectPolicy::isMultiRouteX2Enabled())
    cards.push_back(_buildUpgradeX2Card(roomy));
  return cards;
}

// One column holds everything, with the devices and rotation cards after the link's cards. In the
// compact class the profile card is also told to drop its subtitle while the QR code is open;
// roomy stays false at both narrow widths.
Widget HappConnectPageState::_buildMobilePaidLayout(const HappSubLink& link, bool compact) {
  Widgets cards = _linkCards(link, false, compact);
  cards.push_back(_buildDevicesCard(link, false));
  cards.push_back(_buildRotateAndCompatibilityCard(false));
  return Column(std::move(cards), {.key = Key("happ-narrow-layout"),
                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 12});
}

// Splits the same cards over two columns: the link's own on the left, devices and rotation on the
// right. A card added to _linkCards therefore shows up in both layouts, while one added here shows
// up in the wide one alone.
Widget HappConnectPageState::_buildDesktopPaidLayout(const HappSubLink& link) {
  // Both columns take the same options, so their gaps match.
  const FlexOptions columnOptions{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 16};
  Widget left = Column(_linkCards(link, true, false), columnOptions);
  Widget right = Column({_buildDevicesCard(link, true), _buildRotateAndCompatibilityCard(true)},
                        columnOptions);
  // The columns can differ in height; aligning them at the start keeps their first cards level.
  return Row({Expanded(left, kWideLeftFlex), Expanded(right, kWideRightFlex)},
             {.key = Key("happ-wide-layout"),
              .crossAxisAlignment = CrossAxisAlignment::start,
              .spacing = 20});
}

// Shown in place of the link's cards. The wide flag changes sizes and spacing, not the content or
// its order, and the button spawns the checkout because its callback is synchronous.
Widget HappConnectPageState::_buildFreePaywallContent(bool wide) {
  Widgets children{
      Row({Icon(app_icons::lockOpen, {.size = 22, .color = palette::accent}),
           Container({.padding = EdgeInsets::symmetric(10, 4),
                      .decoration =
                          BoxDecoration{.color = palette::accent.withAlpha(0.18), .stadium = true},
                      .child = Text(tr("happ_free_paywall_badge"),
                                    {.style = {.size = 11.5,
                                               .weight = FontWeight::bold,
                                               .color = palette::accent}})})},
          {.spacing = 10}),
      Text(tr("happ_free_paywall_title"), {.key = Key("happ-free-paywall-title"),
                                           .style = {.size = wide ? 26.0 : 20.0,
                                                     .weight = FontWeight::bold,
                                                     .color = palette::text,
                                                     .height = 1.2}}),
      Text(tr("happ_free_paywall_body"),
           {.style = {.size = wide ? 15.0 : 13.5, .color = palette::muted, .height = 1.4}}),
      happ::PaywallFeatureRow(app_icons::qr, tr("happ_free_feature_1")),
      happ::PaywallFeatureRow(app_icons::hub, tr("happ_free_feature_2")),
      happ::PaywallFeatureRow(app_icons::devices, tr("happ_free_feature_3")),
      Container({.padding = EdgeInsets::all(12),
                 .decoration =
                     BoxDecoration{.color = palette::inset, .radius = BorderRadius::circular(14)},
                 .child = happ::DefaultRoutesChips()}),
      happ::BoltButton(Key("happ-free-upgrade-button"), tr("happ_free_upgrade_cta"), wide,
                       [this] { spawn(_openUpgradeCheckout(false), "happ paywall checkout"); })};
  return Container(
      {.key = Key("happ-free-paywall-card"),
       .padding = EdgeInsets::all(wide ? 28 : 18),
       .decoration = BoxDecoration{.color = palette::card,
                                   .border = {1, palette::accent.withAlpha(0.4)},
                                   .radius = BorderRadius::circular(20)},
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = wide ? 16.0 : 12.0})});
}

}  // namespace quelvo

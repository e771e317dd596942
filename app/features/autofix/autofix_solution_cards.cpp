/*
 * Turns a solution, a phase or a notice into cards, keeping no state of its own. The full,
 * recommended and alternative cards take their titles and texts from the same kind helpers, so one
 * solution reads alike in each. Outcomes and notices assemble their parts and hand them to one
 * helper that adds the actions, and nearly all cards end in the same frame. The apply progress
 * either shows an outcome card or draws its step rows. Callbacks are passed down to the buttons
 * and none is called here.
 */
#include "features/autofix/autofix_solution_cards.h"

#include "features/autofix/autofix_progress_views.h"
#include "localization/translations.h"
#include "widgets/animation.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

constexpr Color kAutofixCardsInset = Color::argb(0xFF0E1628);

// With a solid colour the tile is a 22% tint of it under an icon in the full colour; with none it
// is the accent gradient under a white icon. Corner and icon follow the size: a 44 tile gets a
// radius of 13.2 and an icon of 24.2.
Widget autofixCardsIconTile(IconData icon, std::optional<Color> solid, double size) {
  BoxDecoration d{.radius = BorderRadius::circular(size * 0.3)};
  if (solid) {
    d.color = solid->withOpacity(0.22);
  } else {
    d.gradient = Gradient::linear(Alignment::topLeft(), Alignment::bottomRight(),
                                  {{0, kAutofixAccentStart}, {1, kAutofixAccent}});
  }
  return IconMark(size, d,
                  Icon(icon, {.size = size * 0.55, .color = solid ? *solid : Colors::white}));
}

// The line exists only for a split that has to be bought and carries its purchase; otherwise
// callers get none and leave the line out.
std::optional<std::string> autofixCardsPurchaseLine(const AutofixSolution& s) {
  if (s.kind != AutofixKind::splitBuy || !s.purchase) return std::nullopt;
  // Only the exact period "year" picks the yearly text. Any other value is worded as monthly.
  return trArgs(
      s.purchase->period == "year" ? "autofix_price_second_year" : "autofix_price_second_month",
      {_price(*s.purchase)});
}

// Returns a null widget when there is nothing to say about the price, so the caller must test the
// result before adding it to a column.
Widget autofixCardsPriceLine(const AutofixSolution& s) {
  IconData icon = app_icons::bag;
  Color color = Colors::white;
  std::string text;
  // A concrete purchase wins over the samePrice flag. Device solutions never get the same-price
  // line, even with the flag set.
  if (auto line = autofixCardsPurchaseLine(s)) {
    text = *line;
  } else if (s.samePrice && s.kind != AutofixKind::device) {
    text = tr("autofix_price_same");
    // A split to buy that has no purchase but is marked samePrice keeps the white bag; the other
    // kinds switch to the green tag.
    if (s.kind != AutofixKind::splitBuy) {
      icon = app_icons::tag;
      color = kAutofixSuccess;
    }
  } else {
    return nullptr;
  }
  return Container({.key = Key("autofix-price-line"),
                    .padding = EdgeInsets::symmetric(12, 10),
                    .decoration = BoxDecoration{.color = kAutofixCardsInset,
                                                .radius = BorderRadius::circular(12)},
                    .child = Row({Icon(icon, {.size = 18, .color = color}),
                                  Expanded(Text(text, {.style = _t(13, {.color = color})}))},
                                 {.spacing = 10})});
}

// The easeOutBack curve runs a little past its end before settling, so the child briefly grows
// beyond full size. The builder holds its own copy of the child because it runs after this
// function has returned.
Widget autofixCardsScaleIn(Widget child, double from) {
  return TweenBuilder({.begin = from,
                       .end = 1.0,
                       .duration = Duration(420),
                       .curve = Curves::easeOutBack,
                       .builder = [child](BuildContext&, double v) {
                         return Transform({.scale = v, .child = child});
                       }});
}

// A card the screen reader reads as one group named by its title, so that two "Choose"
// buttons in two cards say which option they pick.
Widget autofixCardsGroup(const std::string& title, Widget card) {
  return Semantics({.role = SemanticsRole::group, .label = title, .child = std::move(card)});
}

// The tint replaces the surface colour rather than being laid over it, so a translucent tint lets
// what is behind the card show through.
Widget autofixCardsFrame(Widget child, Color frame, Key key, std::optional<Color> tint = {}) {
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(18),
                    .decoration = BoxDecoration{.color = tint.value_or(kAutofixSurface),
                                                .border = {1.2, frame.withOpacity(0.7)},
                                                .radius = BorderRadius::circular(20)},
                    .child = std::move(child)});
}

// An outcome or notice card: its parts, then the actions (if any) centred below them.
Widget autofixCardsWithActions(Widgets parts, Widgets actions, Key actionsKey, Color frame, Key key,
                               std::optional<Color> tint = {}) {
  // With no actions the column is not added at all; an empty one would still cost the 12 of
  // spacing at the bottom of the card.
  if (!actions.empty()) {
    parts.push_back(Column(std::move(actions), {.key = std::move(actionsKey),
                                                .crossAxisAlignment = CrossAxisAlignment::center,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 8}));
  }
  return autofixCardsFrame(
      Column(std::move(parts), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .spacing = 12}),
      frame, std::move(key), tint);
}

Widget autofixCardsChoose(Key key, std::function<void()> onChoose, Color color) {
  return MakeTvFocusRing(TextButton({.key = std::move(key),
                                     .label = tr("autofix_choose"),
                                     .onPressed = std::move(onChoose),
                                     .foreground = color}),
                         12);
}

}  // namespace

// The name comes ready to show, since the row does no lookup itself; from the place it takes just
// the country and the round-trip time.
Widget AutofixPlaceRow(const AutofixPlace& place, const std::string& name) {
  Widgets parts{AutofixPlaceFlag(place.country, 20),
                Text(name, {.style = _t(13, {.w = FontWeight::semiBold}), .maxLines = 1})};
  // Tests whether a time is present, not its value, so a measured 0 is still shown. Without one
  // the pill ends after the name.
  if (place.rttMs) {
    parts.push_back(Text("  ·  ", {.style = _t(13, {.color = kAutofixMuted})}));
    parts.push_back(Text(trArgs("autofix_rtt_short", {std::to_string(*place.rttMs)}),
                         {.style = _t(13, {.color = kAutofixSuccess})}));
  }
  // The card's column stretches its children. Align takes up that width so that the pill inside
  // can shrink to its content.
  return Align(
      {.alignment = Alignment::centerLeft(),
       .child = Container(
           {.key = Key("autofix-target"),
            .padding = EdgeInsets::symmetric(12, 6),
            .decoration = BoxDecoration{.color = kAutofixCardsInset, .stadium = true},
            .child = Row(std::move(parts), {.mainAxisSize = MainAxisSize::min, .spacing = 8})})});
}

// Parts are added from top to bottom in reading order, and each optional one is left out whole
// when its data is missing. The caller supplies the action widget, so the card itself knows
// nothing of what happens on a press.
Widget AutofixSolutionCard(const AutofixSolution& s, bool fromRussia,
                           const AutofixPlaceNamer& placeName, Widget action) {
  // Decides between the "action needed" and "ready" labels. A device solution counts as needing
  // action whatever its reason, and any other kind does so when the reason is verifyConnection.
  const bool needsAction =
      s.kind == AutofixKind::device || s.reason == AutofixReason::verifyConnection;
  Widgets parts{
      Row({Icon(app_icons::verified, {.size = 16, .color = kAutofixSuccess}),
           Text(tr(needsAction ? "autofix_action_needed" : "autofix_ready_label"),
                {.style = _t(12, {.color = kAutofixSuccess, .spacing = 0.8, .w = FontWeight::bold}),
                 .upperCase = true})},
          {.spacing = 6}),
      Row({autofixCardsIconTile(_kindIcon(s.kind), std::nullopt, 44),
           Expanded(Text(_kindTitle(s, placeName), {.key = Key("autofix-solution-title"),
                                                    .style = _t(18, {.w = FontWeight::bold})}))},
          {.spacing = 14})};
  if (s.kind == AutofixKind::splitBuy) {
    parts.push_back(Text(tr("autofix_split_why"), {.style = _t(14, {.w = FontWeight::semiBold})}));
  }
  // Needs both the kind and a target, since the target is dereferenced below. An empty placeName
  // function must not be called, so the city stands in for it.
  if (s.kind == AutofixKind::changeIp && s.target) {
    parts.push_back(AutofixPlaceRow(*s.target, placeName ? placeName(*s.target) : s.target->city));
  }
  for (const auto& paragraph : _kindBody(s, placeName, fromRussia)) {
    parts.push_back(Text(paragraph, {.style = _t(14, {.color = kAutofixBody})}));
  }
  // The diagram takes both ends by reference, so a split that lacks its entry or its exit is shown
  // without one.
  if (isSplitKind(s.kind) && s.entry && s.exit) {
    parts.push_back(AutofixRouteDiagram(*s.entry, *s.exit, placeName));
  }
  // Rows are collected apart from the card because a fact may have no label and then gives no row.
  // With three facts of which one has no label, two rows appear; with no labels at all the heading
  // is left out as well.
  Widgets tested;
  for (const auto& fact : s.tested) {
    if (auto line = _testedLabel(fact, s, fromRussia)) {
      tested.push_back(Row({Icon(Icons::check, {.size = 16, .color = kAutofixSuccess}),
                            Expanded(Text(*line, {.style = _t(13, {.color = kAutofixBody})}))},
                           {.spacing = 8}));
    }
  }
  if (!tested.empty()) {
    parts.push_back(Text(tr("autofix_tested_title"),
                         {.style = _t(13, {.color = kAutofixMuted, .w = FontWeight::semiBold})}));
    parts.push_back(Column(std::move(tested), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 6}));
  }
  if (Widget price = autofixCardsPriceLine(s)) parts.push_back(std::move(price));
  if (action) parts.push_back(std::move(action));
  // The kind's wire name is part of the key, so a card for another kind gets another key.
  return autofixCardsFrame(
      Column(std::move(parts), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .spacing = 14}),
      kAutofixAccent, Key("autofix-solution-" + std::string(wireName(s.kind))));
}

// A shorter card than the full solution: it gives the reason for a split and, where there is a
// purchase, the price, but no route, place or tested facts. The reason text is about splits
// whatever the kind, so the caller should pass a split here.
Widget AutofixRecommendedCard(Key key, const AutofixSolution& s, bool fromRussia,
                              const AutofixPlaceNamer& placeName, std::function<void()> onChoose) {
  Widgets texts{Text(_kindTitle(s, placeName), {.style = _t(16, {.w = FontWeight::bold})}),
                Text(tr(fromRussia ? "autofix_split_why_ru" : "autofix_split_why"),
                     {.style = _t(13, {.color = kAutofixBody})})};
  if (auto line = autofixCardsPurchaseLine(s)) {
    texts.push_back(Text(*line, {.key = Key("autofix-recommended-price"),
                                 .style = _t(13, {.color = Colors::white})}));
  }
  Widget badge =
      Row({Icon(app_icons::thumb, {.size = 14, .color = kAutofixSuccess}),
           Text(tr("autofix_recommended_badge"),
                {.style = _t(11, {.color = kAutofixSuccess, .spacing = 0.8, .w = FontWeight::bold}),
                 .upperCase = true})},
          {.spacing = 6});
  Widget body =
      Row({autofixCardsIconTile(_kindIcon(s.kind), kAutofixSuccess, 40),
           Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 4}))},
          {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12});
  // This button's key is fixed, unlike the alternative card's, which is derived from the card's
  // key. Two recommended cards side by side would share it.
  Widget choose = Align({.alignment = Alignment::centerRight(),
                         .child = autofixCardsChoose(Key("autofix-recommended-choose"),
                                                     std::move(onChoose), kAutofixSuccess)});
  // The title labels the group for the screen reader and must match the visible one, so both come
  // from the same helper with the same arguments.
  const std::string title = _kindTitle(s, placeName);
  return autofixCardsGroup(
      title, autofixCardsFrame(
                 Column({badge, body, choose}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 10}),
                 kAutofixSuccess, std::move(key)));
}

// One compact row of icon, texts and button. It shows no price line, just the title and the short
// text of the kind.
Widget AutofixAlternativeCard(Key key, const AutofixSolution& s, const AutofixPlaceNamer& placeName,
                              std::function<void()> onChoose) {
  Widget texts =
      Column({Text(_kindTitle(s, placeName), {.style = _t(15, {.w = FontWeight::semiBold})}),
              Text(_kindShort(s), {.style = _t(13, {.color = kAutofixMuted})})},
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 2});
  // Has to be built before the key is moved into the frame below: the order in which arguments are
  // evaluated is not fixed, so reading the key there could find it already moved from. A card key
  // "alt-1" gives "alt-1-choose".
  Key chooseKey(key.value() + "-choose");
  return autofixCardsGroup(
      _kindTitle(s, placeName),
      autofixCardsFrame(
          Row({autofixCardsIconTile(_kindIcon(s.kind), kAutofixAccent, 36), Expanded(texts),
               autofixCardsChoose(std::move(chooseKey), std::move(onChoose), kAutofixAccent)},
              {.spacing = 12}),
          kAutofixAccent.withOpacity(0.6), std::move(key)));
}

// Checkout and notHelped return early with an outcome card. Every other phase falls through to the
// step rows, so a new phase that needs its own card must be handled before them.
Widget AutofixApplyProgress(const AutofixApplyProgressOptions& o) {
  if (o.phase == AutofixPhase::checkout) {
    // The options are const, so the callbacks are copied into the buttons and stay valid after the
    // options are gone. Here the verify button runs onConnect.
    return AutofixOutcome(app_icons::bag, kAutofixAccent, tr("autofix_checkout_title"),
                          tr("autofix_checkout_text"),
                          {AutofixPrimaryAction(tr("autofix_verify_button"), o.onConnect,
                                                Key("autofix-checkout-verify")),
                           AutofixQuietAction(Icons::arrowBack, tr("autofix_done_button"),
                                              o.onClose, Key("autofix-checkout-close"))},
                          Key("autofix-checkout"));
  }
  if (o.phase == AutofixPhase::notHelped) {
    Widgets actions{AutofixPrimaryAction(tr("autofix_retry"), o.onRetry, Key("autofix-retry")),
                    AutofixQuietAction(app_icons::chatBubbleOutline, tr("autofix_ask_oskel"),
                                       o.onAskOskel, Key("autofix-ask-oskel"))};
    if (o.onOpenHapp) {
      actions.push_back(AutofixQuietAction(app_icons::bolt, tr("autofix_open_happ"), o.onOpenHapp,
                                           Key("autofix-open-happ")));
    }
    // A reconnect timeout changes the explanation only; the title, the actions and the key stay
    // the same.
    return AutofixOutcome(
        app_icons::errorOutline, kAutofixWarning, tr("autofix_not_helped_title"),
        tr(o.reconnectTimeout ? "autofix_reconnect_timeout_text" : "autofix_not_helped_text"),
        std::move(actions), Key("autofix-not-helped"));
  }
  static const char* const kSteps[] = {"autofix_applying", "autofix_reconnecting",
                                       "autofix_traffic_flows"};
  // Applying makes row 0 the current one, and any other phase that gets here makes it row 1. While
  // reconnecting the rows therefore read ok, running, pending.
  const int current = o.phase == AutofixPhase::applying ? 0 : 1;
  Widgets rows;
  for (int i = 0; i < 3; ++i) {
    const AutofixStepState state = i < current    ? AutofixStepState::ok
                                   : i == current ? AutofixStepState::running
                                                  : AutofixStepState::pending;
    // The key holds the state's name, so it changes as the row moves on, for example from
    // "autofix-apply-step-0-running" to "autofix-apply-step-0-ok".
    rows.push_back(Row(
        {AutofixStepGlyph(state, 20),
         Expanded(Text(
             tr(kSteps[i]),
             {.style = _t(14, {.color = i <= current ? Colors::white : kAutofixDim,
                               .w = i == current ? FontWeight::bold : FontWeight::regular})}))},
        {.key = Key("autofix-apply-step-" + std::to_string(i) + "-" + autofixStepStateName(state)),
         .spacing = 12}));
  }
  return Column(std::move(rows), {.key = Key("autofix-apply-progress"),
                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 10});
}

// Unlike a notice, an outcome is aligned to the start and has its background tinted with 8% of its
// colour. Its actions column gets an empty key.
Widget AutofixOutcome(IconData icon, Color color, const std::string& title, const std::string& text,
                      Widgets actions, Key key) {
  Widgets parts{Row({autofixCardsScaleIn(Icon(icon, {.size = 30, .color = color}), 0.6),
                     Expanded(Text(title, {.style = _t(17, {.w = FontWeight::bold})}))},
                    {.spacing = 12}),
                Text(text, {.style = _t(14, {.color = kAutofixBody})})};
  return autofixCardsWithActions(std::move(parts), std::move(actions), Key(), color, std::move(key),
                                 color.withOpacity(0.08));
}

// The centred form of a card: a badge that scales in from 0.7, then title and text. It passes no
// tint, so the background stays the plain surface and the colour shows in the badge, the frame and
// the highlight's icon.
Widget AutofixNoticeCard(IconData icon, Color color, const std::string& title,
                         const std::string& text,
                         std::optional<std::pair<IconData, std::string>> highlight, Widgets actions,
                         Key key) {
  Widget badge = autofixCardsScaleIn(
      IconMark(64, BoxDecoration{.color = color.withOpacity(0.16), .circle = true},
               Icon(icon, {.size = 32, .color = color})),
      0.7);
  Widgets parts{Center(badge),
                Text(title, {.key = Key("autofix-notice-title"),
                             .style = _t(18, {.w = FontWeight::bold}),
                             .align = TextAlign::center}),
                Text(text, {.key = Key("autofix-notice-text"),
                            .style = _t(14, {.color = kAutofixBody}),
                            .align = TextAlign::center})};
  // The pair is icon first, text second. The text may wrap, since it is given the rest of the
  // row's width.
  if (highlight) {
    parts.push_back(Container(
        {.key = Key("autofix-notice-highlight"),
         .padding = EdgeInsets::symmetric(14, 10),
         .decoration =
             BoxDecoration{.color = kAutofixCardsInset, .radius = BorderRadius::circular(12)},
         .child = Row(
             {Icon(highlight->first, {.size = 20, .color = color}),
              Expanded(Text(highlight->second, {.style = _t(14, {.w = FontWeight::semiBold})}))},
             {.spacing = 10})}));
  }
  return autofixCardsWithActions(std::move(parts), std::move(actions),
                                 Key("autofix-notice-actions"), color, std::move(key));
}

// Center frees the button from the full width a parent may impose, and the 420 limit then keeps it
// from spanning a wide screen.
Widget AutofixPrimaryAction(const std::string& label, std::function<void()> onPressed, Key key) {
  return Center(ConstrainedBox({.maxWidth = 420,
                                .child = PrimaryTextButton({.key = std::move(key),
                                                            .text = label,
                                                            .onPressed = std::move(onPressed),
                                                            .width = 420,
                                                            .height = 52,
                                                            .fontSize = 15})}));
}

// The secondary button, in the muted colour so that it stands behind the primary one. It is
// wrapped in the TV focus ring here, so callers need not add one.
Widget AutofixQuietAction(IconData icon, const std::string& label, std::function<void()> onPressed,
                          Key key) {
  return MakeTvFocusRing(TextButton({.key = std::move(key),
                                     .label = label,
                                     .icon = icon,
                                     .onPressed = std::move(onPressed),
                                     .foreground = kAutofixMuted}),
                         12);
}

}  // namespace quelvo

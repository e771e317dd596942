// What the location split page draws, top to bottom: app bar, heading, the entry card, the exit
// banners, the domestic and device-only cards, the rules, the action buttons, quick presets, the
// custom preset library, the other-traffic card, footnotes and the fixed bottom bar.
#include "pages/split/location_split_view.h"

#include "localization/translations.h"
#include "pages/split/location_split_seams.h"
#include "pages/split/location_split_state.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "widgets/app_icons.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/snack_bar.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/split/split_page_layout.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

// Upper limits, not fixed sizes: the scrolling cards may grow to 820 wide, while the notice and
// button in the bottom bar stop at 760.
constexpr double kContentMaxWidth = 820;
constexpr double kBottomBarMaxWidth = 760;
constexpr double kSaveButtonHeight = 52;
// Slightly smaller than the 20 of the icons that take the same place in the button's label when
// nothing is running.
constexpr double kSaveRingSize = 18;

// Shared by both branches of build, so the way back is there even when the rest of the page is
// left blank.
Widget bar(BuildContext& context) {
  BuildContext* at = &context;
  return BackTitleBar(*at, tr("split_tunneling"), Key("location-split-back"), false);
}

// Flexible with one line and an ellipsis lets a long translation shorten inside the button instead
// of overflowing the row. The minimum main size keeps the leading element next to the text.
Widget saveLabel(Widget leading, const std::string& label) {
  return Row(
      {leading, SizedBox(10, 0),
       Flexible(Text(label,
                     {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white},
                      .maxLines = 1,
                      .overflow = TextOverflow::ellipsis}))},
      {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min});
}

Widget ring() { return Spinner({.color = Colors::white, .thickness = 2, .size = kSaveRingSize}); }

}  // namespace

// A given border colour also sets the width: with a colour the line is 1.5 thick, without one it
// is 1.0 in the outline colour. The children are stretched to the card's full width, so a row
// inside it can push its last element to the right edge.
Widget splitCard(Widgets children, Key key, std::optional<Color> border, double spacing) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(14),
       .decoration =
           BoxDecoration{.color = SplitColors::card,
                         .border = {border ? 1.5 : 1.0, border.value_or(SplitColors::outline)},
                         .radius = BorderRadius::circular(16)},
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = spacing})});
}

// The text takes all the width the icon and the trailing element leave over, which puts the
// trailing element at the right edge and makes a long title wrap before it.
Widget splitTitle(IconData icon, const std::string& text, Widget trailing) {
  Widgets row{
      Icon(icon, {.size = 20, .color = SplitColors::accent}), SizedBox(10, 0),
      Expanded(Text(
          text, {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}}))};
  // An empty Widget counts as no trailing element and is not added to the row, so callers can pass
  // Widget() for a badge that does not apply, as the entry card does.
  if (trailing) row.push_back(std::move(trailing));
  return Row(std::move(row));
}

// Uses the same two widths as splitCard, 1.5 and 1.0, so tiles that draw their own decoration
// match the cards around them.
BorderSide splitChoiceBorder(bool chosen) {
  return {chosen ? 1.5 : 1.0, chosen ? SplitColors::accent : SplitColors::outline};
}

// The active state shows here only in the icon, a check instead of the bolt. The border and the
// badge are the caller's part, so it has to pass the same active value to all three.
Widget splitRuDirectCardContent(bool active, Widget trailing) {
  return Column({splitTitle(active ? Icons::check : app_icons::bolt,
                            tr("split_tunnel_ru_direct_card_title"), std::move(trailing)),
                 splitMuted(tr("split_tunnel_ru_direct_card_subtitle"), 13)},
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 6});
}

// The id has to be unique among the chips that share a prefix, because the key is built from
// nothing else.
Widget splitPresetChip(const std::string& keyPrefix, const SplitTunnelPreset& preset,
                       std::function<void()> onSelected) {
  return Chip({.key = Key(keyPrefix + preset.id),
               .label = tr(preset.nameKey),
               .onSelected = std::move(onSelected)});
}

// The chips flow onto further lines when the width runs out, with the same gap of 8 between chips
// and between lines.
Widget splitQuickPresets(Key key, Widgets chips) {
  return Column({splitMuted(tr("split_tunnel_quick_presets_label"), 13), SizedBox(0, 8),
                 Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8})},
                {.key = std::move(key),
                 .crossAxisAlignment = CrossAxisAlignment::start,
                 .mainAxisSize = MainAxisSize::min});
}

Widget splitMuted(const std::string& text, double size) {
  return Text(text, {.style = {.size = size, .color = SplitColors::muted, .height = 1.35}});
}

// One colour serves both parts: at full strength for the text and at 0.16 alpha for the fill
// behind it, so a caller can't pick a pair that does not match.
Widget splitPill(const std::string& text, Color color, Key key) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = color.withAlpha(0.16), .stadium = true},
       .child =
           Text(text, {.style = {.size = 11, .weight = FontWeight::semiBold, .color = color}})});
}

// Builds the whole page from the current state on each call. The cards are collected in one list
// whose order is the order on screen, and a part that does not apply is left out of the list
// rather than added empty.
Widget LocationSplitPageState::build(BuildContext& context) {
  // Comes before anything reads the configuration: once the origin is no longer current, the page
  // shows its bar over an empty area and c is not dereferenced. The page key is the same as in the
  // full page below.
  if (!_originCurrent()) {
    return SplitTheme(PrimaryBackground(Column({bar(context), Expanded(SizedBox(0, 0))}),
                                        BgType::simple, Key("location-split-page")));
  }
  const LocationSplitConfig& cfg = *c;
  Widgets list;
  // 2: heading.
  list.push_back(Text(tr("location_split_title"),
                      {.style = {.size = 24, .weight = FontWeight::bold, .color = Colors::white}}));
  list.push_back(splitMuted(tr("location_split_intro")));
  // 3: the entry card.
  list.push_back(splitCard(
      {splitTitle(app_icons::login, tr("location_split_entry"),
                  cfg.entryServiceId.empty()
                      ? splitPill(tr("location_split_disabled"), SplitColors::amber,
                                  Key("location-split-disabled-chip"))
                      : Widget()),
       MakeDestinationField({.key = Key("location-split-entry"),
                             .destinations = destinations(cfg.entryServiceId, {.entry = true}),
                             .value = cfg.entryServiceId,
                             .enabled = !saving,
                             .onChanged = guarded([this](const std::string& v) { _pickEntry(v); }),
                             .onOpenSettings = guarded([this](ActiveServicePtr s) {
                               // The callback itself is synchronous, so the task that opens the
                               // settings is handed to spawn, here with a name for it. The service
                               // pointer is moved into the task.
                               spawn(_openServiceSettings(std::move(s)), "split service settings");
                             }),
                             .currentServiceId = args().currentServiceId})},
      Key("location-split-entry-card")));
  // 4 and 5: the exit banners.
  const std::vector<std::string> missing = missingDestinations();
  // The banner is asked for only when at least one destination is missing, so the count it
  // receives is 1 or more.
  if (!missing.empty()) {
    std::function<void()> choose;
    // While a save runs, choose stays an empty function, which leaves the banner without an action
    // that could change the configuration being saved.
    if (!saving) choose = [this] { chooseInsteadOfMissing(); };
    // The seam decides whether there is a banner at all. An empty Widget means none, and then
    // nothing goes into the list, not even a gap.
    if (Widget b = locationSplitSeams().missingExitBanner(static_cast<int>(missing.size()),
                                                          cfg.entryServiceId, choose)) {
      list.push_back(std::move(b));
    }
  }
  // Follows the same rule as the banner above: an empty result adds nothing. It is asked on each
  // build, whether or not destinations are missing.
  if (Widget b = locationSplitSeams().exitRulesBanner(
          args().services, guarded([this](ActiveServicePtr s) {
            spawn(_openServiceSettings(std::move(s)), "split service settings");
          }))) {
    list.push_back(std::move(b));
  }
  // 6 and 7: the domestic direct card and the device-only switch.
  list.push_back(_ruDirectCard());
  list.push_back(_perDeviceCard());
  // 8: rules heading.
  list.push_back(
      Column({Text(tr("location_split_rules"),
                   {.style = {.size = 18, .weight = FontWeight::bold, .color = Colors::white}}),
              splitMuted(tr("location_split_order"), 13)},
             {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min}));
  // 9: one reachable service only.
  if (reachable().size() == 1) {
    // Shown for exactly one reachable service. With none, or with two or more, the explanation is
    // left out.
    list.push_back(splitCard({splitTitle(Icons::info, tr("location_split_one_vpn_title")),
                              splitMuted(tr("location_split_one_vpn_direct"), 13),
                              splitMuted(tr("location_split_one_vpn_needs_two"), 13)},
                             Key("location-split-one-vpn")));
  }
  // 10 and 11: the application cards, or the empty notice.
  if (appRoutes() && (!appPresets.empty() || cfg.rules.empty())) {
    // Needs application routes, and then either existing presets or an empty rule list. With two
    // rules and no presets the cards are skipped; with no rules and no presets they are still
    // asked for, and the empty notice follows them.
    for (Widget& w : _appPresetCards()) list.push_back(std::move(w));
  }
  // Does not depend on application routes: the notice appears whenever there are neither rules nor
  // application presets.
  if (cfg.rules.empty() && appPresets.empty()) list.push_back(_emptyNotice());
  // 12: the rule cards.
  for (size_t i = 0; i < cfg.rules.size(); ++i) list.push_back(_ruleCard(i));
  // 13 to 15: actions, quick presets, the custom preset library.
  list.push_back(_actionButtons());
  // Quick presets are offered for zero, one or two rules. Adding the third rule takes the block
  // off the page at the next build, and removing one brings it back.
  if (cfg.rules.size() < 3) list.push_back(_quickPresets());
  if (!cfg.presets.empty()) list.push_back(_customLibrary());
  // 16 and 17: other traffic, footnotes.
  list.push_back(_othersCard());
  list.push_back(splitMuted(tr("location_split_apply"), 13));
  list.push_back(splitMuted(tr("location_split_data"), 11));

  // The list is padded by the height of the system inset plus the toolbar, so that its first card
  // starts below the app bar. With an inset of 24 and the extra 8 below, the heading starts at
  // kToolbarHeight + 32.
  const double top = mediaOf(context).padding.top + kToolbarHeight;
  Widget content = SplitCardColumn(std::move(list), kContentMaxWidth);
  // While saving is set, the whole list ignores touches, in addition to the handlers that are left
  // empty one by one. The app bar and the bottom bar are passed to the page separately and are not
  // covered by this.
  Widget scroll = IgnorePointer(ScrollView({.key = Key("location-split-scroll"),
                                            .padding = EdgeInsets::only(16, top + 8, 16, 24),
                                            .child = std::move(content)}),
                                saving);
  Widget page = SplitBarredPage(scroll, bar(context), _bottomBar());
  return SplitTheme(
      PrimaryBackground(SnackBarHost(page), BgType::simple, Key("location-split-page")));
}

// Stacks an optional error notice over one button. The button doubles as progress display: its
// label and its action are chosen together from reconnecting, saving and the last error.
Widget LocationSplitPageState::_bottomBar() {
  Widgets column;
  if (_errorNoticeShown()) {
    // The error may have been recorded under another account than the one being edited. The
    // service id is attached to the report only when both revisions agree, so one account's
    // service is not reported with another account's error.
    const bool sameAccount =
        _editorScope && errorAccountRevision == _editorScope->expectedAccountRevision();
    std::optional<std::string> serviceId;
    if (sameAccount && !c->entryServiceId.empty()) serviceId = c->entryServiceId;
    // Joins account revision, save generation and code, for example
    // 4:7:location_split_reconnect_failed. A change in any of the three makes a new identity, so
    // the same code from a later generation counts as a separate notice.
    const std::string identity = std::to_string(errorAccountRevision) + ":" +
                                 std::to_string(errorGeneration) + ":" + errorCode;
    // A copy goes into the callback below, because that may run after this state is gone.
    const Alive alive = this->alive();
    column.push_back(NoticeImpression(
        {.key = Key("location-split-error-impression"),
         .reason = errorCode,
         .severity = "error",
         .presentation = "fixed_footer",
         .screen = std::string("LocationSplitPage"),
         .serviceId = serviceId,
         .identity = identity,
         .stillCurrent = [this, alive]() -> std::optional<bool> {
           // Must be tested before the members below are read, since this may no longer exist.
           if (!alive) return false;
           // The notice is out of date as soon as the account revision or the save generation has
           // moved past the values stored with the error, even if the error text is still set.
           return _originCurrent() && errorText.has_value() &&
                  errorAccountRevision == MyAPI::accountRevision().value() &&
                  errorGeneration == saveGeneration;
         },
         .child = Semantics(
             {.label = *errorText,
              .liveRegion = true,
              .child = Container(
                  {.key = Key("location-split-error"),
                   .padding = EdgeInsets::all(12),
                   .decoration = BoxDecoration{.color = SplitColors::red.withAlpha(0.12),
                                               .border = {1, SplitColors::red.withAlpha(0.5)},
                                               .radius = BorderRadius::circular(12)},
                   .child =
                       Text(*errorText, {.style = {.size = 13, .color = SplitColors::red}})})})}));
    column.push_back(SizedBox(0, 10));
  }
  // The first matching branch wins, so reconnecting hides a save in progress and both hide the
  // retry. In the two busy branches action stays empty, which leaves the button without a press
  // handler and prevents a second start.
  Widget label;
  std::function<void()> action;
  if (reconnecting) {
    label = saveLabel(ring(), tr("location_split_reconnecting"));
  } else if (saving) {
    // Keeps the wording of the button the user pressed: if the last attempt saved but failed to
    // reconnect, the ring stands next to the connect label instead of the save label.
    const bool reconnect =
        errorCode == "location_split_reconnect_failed" && pendingReconnectServiceId.has_value();
    label = saveLabel(ring(), tr(reconnect ? "location_split_connect" : "location_split_save"));
  } else if (errorCode == "location_split_reconnect_failed" && pendingReconnectServiceId) {
    label = saveLabel(Icon(Icons::powerSettings, {.size = 20, .color = Colors::white}),
                      tr("location_split_connect"));
    // Retries the reconnect alone. The branch needs both the error code and a pending service id;
    // if either is absent, the button falls back to a full save.
    action = [this] { spawn(_reconnectAfterSave(), "split reconnect"); };
  } else {
    label = saveLabel(Icon(Icons::check, {.size = 20, .color = Colors::white}),
                      tr("location_split_save"));
    action = [this] { spawn(save(), "split save"); };
  }
  column.push_back(FilledButton({.key = Key("location-split-save"),
                                 .child = std::move(label),
                                 .onPressed = std::move(action),
                                 .background = SplitColors::accent.withAlpha(0.9),
                                 .height = kSaveButtonHeight,
                                 .expand = true,
                                 .radius = BorderRadius::circular(14)}));
  // The colour spans the full width of the bar, while the column inside is centred and limited in
  // width. At 0.94 alpha a little of the page behind it shows through.
  return Container(
      {.padding = EdgeInsets::only(16, 10, 16, 16),
       .color = SplitColors::background.withAlpha(0.94),
       .child = Align({.alignment = Alignment::topCenter(),
                       .child = ConstrainedBox(
                           {.maxWidth = kBottomBarMaxWidth,
                            .child = Column(std::move(column),
                                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min})})})});
}

// A complaint about missing choices disappears as soon as the last one is made, without waiting
// for another save. The stored error is left alone, so it shows again if a choice goes missing:
// with one missing the notice is up, with zero it is hidden. Errors with other codes stay while
// their text is set.
bool LocationSplitPageState::_errorNoticeShown() const {
  if (!errorText) return false;
  return !(errorCode == "location_split_choose_required" && missingChoices() == 0);
}

// Tapping anywhere on the card toggles the preset. While saving, onTap stays empty and the
// detector is disabled as well.
Widget LocationSplitPageState::_ruDirectCard() {
  const bool active = _isRuDirectPresetActive();
  std::function<void()> onTap;
  if (!saving) onTap = [this] { spawn(_toggleRuDirectPreset(), "split domestic preset"); };
  // The badge is present in both states: the active one has its own key and the accent colour, the
  // other names the direct route in the muted colour.
  Widget pill = active ? splitPill(tr("split_tunnel_ru_direct_active_badge"), SplitColors::accent,
                                   Key("split-ru-direct-active"))
                       : splitPill(tr("location_split_direct"), SplitColors::muted, Key());
  // Builds its own box instead of using splitCard so that the change of border between the two
  // states is animated. Padding and radius repeat splitCard's values and have to be changed
  // together with them.
  Widget card =
      AnimatedContainer({.duration = Duration(160),
                         .decoration = BoxDecoration{.color = SplitColors::card,
                                                     .border = splitChoiceBorder(active),
                                                     .radius = BorderRadius::circular(16)},
                         .padding = EdgeInsets::all(14),
                         .child = splitRuDirectCardContent(active, pill)});
  return GestureDetector({.key = Key("split-ru-direct-preset-card"),
                          .onTap = onTap,
                          .enabled = !saving,
                          .child = card});
}

// The setting can be changed from the switch or from the whole row, and both end in
// _togglePerDeviceOnly.
Widget LocationSplitPageState::_perDeviceCard() {
  std::function<void(bool)> onChanged;
  if (!saving) onChanged = [this](bool on) { spawn(_togglePerDeviceOnly(on), "split per device"); };
  std::function<void()> toggle;
  // The switch reports the new value, but the row only reports a tap, so the value drawn now is
  // captured and inverted: a card drawn as on sends false. Without onChanged, while saving, the
  // row has no handler either.
  if (onChanged) toggle = [onChanged, on = perDeviceOnly] { onChanged(!on); };
  Widget card = splitCard({splitTitle(app_icons::devices, tr("split_tunnel_per_device_title"),
                                      Switch({.key = Key("split-per-device-toggle"),
                                              .value = perDeviceOnly,
                                              .onChanged = onChanged,
                                              .activeColor = SplitColors::accent})),
                           splitMuted(tr("split_tunnel_per_device_subtitle"), 13)},
                          Key("split-per-device-card"),
                          perDeviceOnly ? std::optional<Color>(SplitColors::accent) : std::nullopt);
  // The row repeats title, subtitle and state beside the child, since it gets them as plain values
  // and not from the card's widgets.
  return ControlRow({.title = tr("split_tunnel_per_device_title"),
                     .subtitle = tr("split_tunnel_per_device_subtitle"),
                     .checked = perDeviceOnly,
                     .onToggle = std::move(toggle),
                     .child = std::move(card)});
}

// Sets where traffic goes that no rule above has claimed. Changes pass through guarded, like the
// entry field's.
Widget LocationSplitPageState::_othersCard() {
  const LocationSplitConfig& cfg = *c;
  Widgets column{splitTitle(app_icons::split, tr("location_split_others_title")),
                 splitMuted(tr("location_split_others"), 13),
                 destination(cfg.others, guarded([this](const std::string& v) { _pickOthers(v); }),
                             Key("destination-others"))};
  // Both conditions are needed: an entry service is set, yet the remaining traffic goes direct.
  // Without an entry service, or with another destination, the warning is left out.
  if (!cfg.entryServiceId.empty() && cfg.others == "direct") {
    column.push_back(
        Row({Icon(Icons::warning, {.size = 16, .color = SplitColors::amber}), SizedBox(8, 0),
             Expanded(Text(tr("location_split_others_direct_warning"),
                           {.style = {.size = 12, .color = SplitColors::amber}}))},
            {.key = Key("location-split-others-direct-warning"),
             .crossAxisAlignment = CrossAxisAlignment::start}));
  }
  return splitCard(std::move(column), Key("location-split-others-card"));
}

}  // namespace quelvo

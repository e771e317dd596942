/*
 * Composes the settings views from a few shared parts: icon badges, pills and the chevron go into
 * rows and tiles, and the group card stacks rows, telling left-out ones by a private placeholder
 * type. Options are taken by value so that their strings, widgets and callbacks can be moved on; a
 * field needed twice has to be copied before its move. No view here keeps a changed value: a tap
 * only calls the callback, and the display changes when the caller builds the view again with new
 * options.
 */
#include "widgets/settings/settings_tiles.h"

#include "localization/translations.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/stretch_to_tallest.h"

namespace quelvo {
namespace {

constexpr Color kPillBlue = Color::argb(0xFF7D95FF);
constexpr Color kPillBlueFill = Color::argb(0xFF16224A);
constexpr double kCardRadius = 16;
constexpr double kBadgeRadius = 10;
constexpr double kSettingsTrailingPillMaxWidth = 150;

Widget chevron() { return Icon(Icons::chevronRight, {.size = 18, .color = kSettingsChevron}); }

// Marks an empty row for the group cards to drop.
class SettingsRowPlaceholderWidget : public StatelessWidget {
 public:
  // Zero size, so a placeholder used outside a group card takes up no room either.
  Widget build(BuildContext&) const override { return SizedBox(0, 0); }
  std::string typeName() const override { return "SettingsRowPlaceholder"; }
};

// The test goes by the widget's own type and does not look inside it: a placeholder wrapped in
// another widget counts as a real row and gets a divider.
bool isPlaceholder(const Widget& w) {
  return !w || dynamic_cast<const SettingsRowPlaceholderWidget*>(w.get()) != nullptr;
}

}  // namespace

Widget SettingsSectionHeader(const std::string& title) {
  return Padding(EdgeInsets::only(4, 18, 4, 8), Text(title, {.style = {.size = 11.5,
                                                                       .weight = FontWeight::bold,
                                                                       .color = kSettingsMuted,
                                                                       .letterSpacing = 1.2},
                                                             .maxLines = 1,
                                                             .overflow = TextOverflow::ellipsis,
                                                             .align = TextAlign::start,
                                                             .upperCase = true}));
}

// Fill and border are both derived from the glyph's colour, at 12 % and 35 % opacity, so a caller
// picks a single colour and the three stay matched.
Widget SettingsIconBadge(IconData icon, Color color, double box, double iconSize) {
  return IconMark(box,
                  {.color = color.withAlpha(0.12),
                   .border = {1, color.withAlpha(0.35)},
                   .radius = BorderRadius::circular(kBadgeRadius)},
                  Icon(icon, {.size = iconSize, .color = color}));
}

// The key goes to the label's Text, not to the pill around it, so a lookup by key finds the text
// itself.
Widget SettingsPillBadge(const std::string& label, bool highlighted, Key key) {
  const Color text = highlighted ? kSettingsGreen : kPillBlue;
  return Container(
      {.padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = highlighted ? kSettingsPillGreenFill : kPillBlueFill,
                                   .border = {1, highlighted ? kSettingsPillGreenBorder
                                                             : kPillBlue.withAlpha(0.4)},
                                   .stadium = true},
       .child = Text(label, {.key = std::move(key),
                             .style = {.size = 10.5, .weight = FontWeight::bold, .color = text},
                             .maxLines = 1,
                             .overflow = TextOverflow::ellipsis})});
}

// The key is handed through to the label, as in SettingsPillBadge; the row as a whole has none.
Widget SettingsTrailingPillWithChevron(const std::string& label, bool highlighted, Key key) {
  // A row lays its trailing element out without a width limit: the pill brings its own.
  return Row({ConstrainedBox({.maxWidth = kSettingsTrailingPillMaxWidth,
                              .child = SettingsPillBadge(label, highlighted, std::move(key))}),
              SizedBox(4, 0), chevron()},
             {.mainAxisSize = MainAxisSize::min});
}

// Builds the tile from the inside out: the top line, then the text column, then the card, and the
// tap area around it all.
Widget SettingsBentoTile(SettingsBentoTileOptions o) {
  Widgets top{
      SettingsIconBadge(o.icon, o.iconColor, kSettingsTileBadgeBox, kSettingsTileBadgeIcon)};
  // An empty badge text means no pill at all; without this check an empty coloured pill would be
  // drawn beside the icon.
  if (!o.badge.empty()) {
    top.push_back(SizedBox(8, 0));
    // Expanded hands the pill whatever width the icon badge and the gap leave, so a long label is
    // shortened there instead of pushing the icon out. Align keeps a short pill at its own size on
    // the right.
    top.push_back(Expanded(Align({.alignment = Alignment::centerRight(),
                                  .child = SettingsPillBadge(o.badge, o.badgeHighlighted)})));
  }
  Widget body = Column(
      {Row(top), SizedBox(0, 10),
       Text(o.title, {.style = {.size = 14.5, .weight = FontWeight::bold, .color = Colors::white},
                      .maxLines = 3,
                      .overflow = TextOverflow::ellipsis}),
       SizedBox(0, 3),
       Text(o.subtitle, {.style = {.size = 11.5, .color = kSettingsMuted, .height = 1.2},
                         .maxLines = 5,
                         .overflow = TextOverflow::ellipsis})},
      {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
  // Pressable sits outside the container, so padding and border react to taps too. Its focus
  // radius equals the card's, which keeps the focus outline on the card's corners.
  return Pressable(
      {.key = o.key,
       .onPressed = std::move(o.onTap),
       .focusRadius = kCardRadius,
       .child = ConstrainedBox(
           {.minHeight = kSettingsTileMinHeight,
            .child = Container(
                {.padding = EdgeInsets::all(12),
                 .decoration = BoxDecoration{.color = kSettingsCardColor,
                                             .border = {1, kSettingsCardBorder},
                                             .radius = BorderRadius::circular(kCardRadius)},
                 .alignment = Alignment::topLeft(),
                 .child = body})})});
}

// Two steps work together here: StretchToTallest settles the row's height on the taller tile, and
// the stretch alignment makes the shorter tile fill it. Equal widths come from the two Expanded
// wrappers.
Widget SettingsTilePair(Widget left, Widget right) {
  return StretchToTallest(
      Row({Expanded(std::move(left)), SizedBox(10, 0), Expanded(std::move(right))},
          {.crossAxisAlignment = CrossAxisAlignment::stretch}));
}

// The chevron is only a fallback: a given trailing widget replaces it and does not stand beside
// it.
Widget SettingsRow(SettingsRowOptions o) {
  return TextByIconTile({.key = o.key,
                         .title = std::move(o.title),
                         .subtitle = std::move(o.subtitle),
                         .onPressed = std::move(o.onTap),
                         .leading = SettingsIconBadge(o.icon, o.iconColor, kSettingsRowBadgeBox,
                                                      kSettingsRowBadgeIcon),
                         .trailing = o.trailing ? o.trailing : chevron(),
                         .badge = o.titleBadge});
}

Widget SettingsRowPlaceholder() { return std::make_shared<SettingsRowPlaceholderWidget>(); }

// Filters and separates the rows in one pass. Given A, a placeholder, B, null and C, it shows A,
// divider 0, B, divider 1, C. If every row is dropped, the card is still returned, with an empty
// column.
Widget SettingsGroupCard(Widgets rows, Key key) {
  Widgets shown;
  int dividers = 0;
  for (auto& row : rows) {
    if (isPlaceholder(row)) continue;
    // The divider is added before a row and only when one is already shown, so dropped rows at the
    // start, middle or end never leave a stray or doubled line. Its key counts dividers, not input
    // positions, so the numbers stay gapless but shift when an earlier row is dropped.
    if (!shown.empty()) {
      shown.push_back(Divider({.key = Key("settings-divider-" + std::to_string(dividers++)),
                               .space = 1,
                               .indent = kSettingsDividerIndent,
                               .endIndent = kSettingsDividerEndIndent,
                               .color = kSettingsCardBorder}));
    }
    shown.push_back(std::move(row));
  }
  // Clipping cuts the rows to the rounded corners; without it the first and last row could paint
  // over them.
  return Container({.key = std::move(key),
                    .decoration = BoxDecoration{.color = kSettingsCardColor,
                                                .border = {1, kSettingsCardBorder},
                                                .radius = BorderRadius::circular(kCardRadius)},
                    .clip = true,
                    .child = Column(shown, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min})});
}

// The switch and the rest of the row lead to the same callback: the switch passes it the new value
// directly, the row goes through toggle. An unset value counts as off, so the first tap on the row
// asks for true.
Widget SettingsSwitchTile(SettingsSwitchTileOptions o) {
  const bool shown = o.value.value_or(false);
  auto onChanged = o.onChanged;
  // The wrapper is made only around a real callback. Wrapping an empty one would give a toggle
  // that looks usable and throws when called. The lambda holds the value shown at build time, so
  // repeated taps before a rebuild all ask for the same value.
  auto toggle = onChanged ? std::function<void()>([onChanged, shown] { onChanged(!shown); })
                          : std::function<void()>();
  // Copies for the ControlRow below; they have to be taken before the tile moves both strings out
  // of the options.
  const std::string title = o.title, subtitle = o.subtitle;
  Widget tile =
      TextByIconTile({.key = o.key,
                      .title = std::move(o.title),
                      .subtitle = std::move(o.subtitle),
                      .onPressed = toggle,
                      .leading = SettingsIconBadge(o.icon, kSettingsAccentColor,
                                                   kSettingsRowBadgeBox, kSettingsRowBadgeIcon),
                      .trailing = Switch({.key = o.switchKey,
                                          .value = shown,
                                          .onChanged = onChanged,
                                          .activeColor = kSettingsAccentColor})});
  // ControlRow receives the same texts, state and toggle as the tile it wraps, so the two cannot
  // disagree. This is the last use of toggle, which is why it is moved only here.
  return ControlRow({.title = title,
                     .subtitle = subtitle,
                     .checked = shown,
                     .onToggle = std::move(toggle),
                     .child = std::move(tile)});
}

// While a change is applying the switch gets no callback but still shows the state's value. The
// state's message is not displayed here, so a caller that wants it seen has to show it.
Widget BatterySaverSwitch(const BatterySaverState& state, std::function<void(bool)> onChanged,
                          Key key) {
  return Switch({.key = std::move(key),
                 .value = state.enabled.value_or(false),
                 .onChanged = state.applying ? nullptr : std::move(onChanged),
                 .activeColor = kSettingsAccentColor});
}

// The label is Flexible, so in a narrow pill it ends in an ellipsis while the icon and gap keep
// their size.
Widget ProfileActionPill(Key key, IconData icon, const std::string& label,
                         std::function<void()> onTap) {
  return Pressable(
      {.key = std::move(key),
       .onPressed = std::move(onTap),
       .focusRadius = kBadgeRadius,
       .child =
           Container({.height = 40,
                      .padding = EdgeInsets::symmetric(10, 0),
                      .decoration = BoxDecoration{.color = kPillBlueFill,
                                                  .border = {1, kSettingsCardBorder},
                                                  .radius = BorderRadius::circular(kBadgeRadius)},
                      .child = Row({Icon(icon, {.size = 17, .color = kPillBlue}), SizedBox(6, 0),
                                    Flexible(Text(label, {.style = {.size = 13.0,
                                                                    .weight = FontWeight::semiBold,
                                                                    .color = Colors::white},
                                                          .maxLines = 1,
                                                          .overflow = TextOverflow::ellipsis}))},
                                   {.mainAxisAlignment = MainAxisAlignment::center})})});
}

// Lays out the identity row first and adds the row of pills only if there is something to put in
// it.
Widget AccountInfoWidget(AccountInfoWidgetOptions o) {
  const TextStyle muted{.size = 12.0, .color = kSettingsMuted};
  Widget avatar = IconMark(44, {.color = kPillBlueFill, .circle = true},
                           Icon(Icons::person, {.size = 24, .color = kPillBlue}));
  // The details sit in an Expanded below, so a long e-mail is cut off before it can displace the
  // logout button. Client id and credits are in a Wrap: when they do not fit side by side, the
  // credits move to a second line.
  Widget details = Column(
      {Text(o.info.email,
            {.key = Key("settings-account-email"),
             .style = {.size = 15.0, .weight = FontWeight::bold, .color = Colors::white},
             .maxLines = 1,
             .overflow = TextOverflow::ellipsis}),
       SizedBox(0, 4),
       Wrap({Text(tr("client_id") + " " + o.info.clientId,
                  {.key = Key("settings-account-client-id"), .style = muted}),
             RichText({{tr("credits") + " ", muted},
                       {o.info.currency + " " + o.info.totalCredits,
                        {.size = 12.0, .weight = FontWeight::bold, .color = kSettingsGreen}}},
                      {.key = Key("settings-account-credits")})},
            {.spacing = 10, .runSpacing = 2})},
      {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
  Widget logout = IconButton({.key = Key("settings-logout-button"),
                              .icon = app_icons::logout,
                              .onPressed = std::move(o.onLogout),
                              .tooltip = tr("logout"),
                              .background = kPillBlueFill,
                              .foreground = kPillBlue,
                              .radius = BorderRadius::circular(kBadgeRadius)});
  Widgets rows{Row({avatar, SizedBox(12, 0), Expanded(details), SizedBox(8, 0), logout})};
  // With neither callback the gap and the pill row are both left out, so the card ends right under
  // the identity row.
  if (o.onEmailChange || o.onAccounts) {
    Widgets pills;
    // Each pill is Expanded: two share the row equally, a single one fills it.
    if (o.onEmailChange) {
      pills.push_back(
          Expanded(ProfileActionPill(Key("settings-email-change"), app_icons::alternateEmail,
                                     tr("email_change_menu"), o.onEmailChange)));
    }
    // The gap belongs between two pills; with just one it would push that pill off the card's
    // edge.
    if (o.onEmailChange && o.onAccounts) pills.push_back(SizedBox(8, 0));
    if (o.onAccounts) {
      pills.push_back(
          Expanded(ProfileActionPill(Key("accounts-companies"), app_icons::switchAccount,
                                     tr("accounts_title"), o.onAccounts)));
    }
    rows.push_back(SizedBox(0, 12));
    rows.push_back(Row(pills, {.key = Key("settings-account-actions")}));
  }
  return Container({.key = Key("settings-account-card"),
                    .padding = EdgeInsets::all(14),
                    .decoration = BoxDecoration{.color = kSettingsCardColor,
                                                .border = {1, kSettingsCardBorder},
                                                .radius = BorderRadius::circular(kCardRadius)},
                    .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})});
}

}  // namespace quelvo

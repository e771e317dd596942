#pragma once
// The views the settings hub is built from. Each shows only its inputs and hands taps back
// through the callbacks it gets; texts arrive translated, except the few keys named here.
#include <functional>
#include <optional>
#include <string>

#include "models/account_info_model.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

inline constexpr Color kSettingsCardColor = app_colors::darkCard;
inline constexpr Color kSettingsCardBorder = app_colors::darkCardBorder;
inline constexpr Color kSettingsAccentColor = app_colors::brand;
inline constexpr Color kSettingsGreen = signal_colors::activeGreen;
// The highlighted (green) pill of a tile: its fill and border; its text is kSettingsGreen.
inline constexpr Color kSettingsPillGreenFill = Color::argb(0xFF12302B);
inline constexpr Color kSettingsPillGreenBorder = Color::argb(0xFF215A49);
inline constexpr Color kSettingsGiftColor = Color::argb(0xFFF2A93B);
inline constexpr Color kSettingsMuted = Color::argb(0xFF7F95B8);
inline constexpr Color kSettingsChevron = Color::argb(0xFF5372A6);

// Icon badge sizes: box and glyph.
inline constexpr double kSettingsRowBadgeBox = 34, kSettingsRowBadgeIcon = 18;
inline constexpr double kSettingsTileBadgeBox = 32, kSettingsTileBadgeIcon = 17;
inline constexpr double kSettingsTileMinHeight = 96;
inline constexpr double kSettingsDividerIndent = 58, kSettingsDividerEndIndent = 14;

// The title in upper case on one line.
Widget SettingsSectionHeader(const std::string& title);
// A rounded square (radius 10, thin border) with the glyph centred.
Widget SettingsIconBadge(IconData icon, Color color, double box, double iconSize);
// A small pill on one line: green when highlighted, blue otherwise.
Widget SettingsPillBadge(const std::string& label, bool highlighted, Key key = {});
// The pill, a 4 gap and a chevron, as narrow as its content.
Widget SettingsTrailingPillWithChevron(const std::string& label, bool highlighted, Key key = {});

struct SettingsBentoTileOptions {
  Key key;
  IconData icon;
  Color iconColor = kSettingsAccentColor;
  std::string badge;
  bool badgeHighlighted = false;
  std::string title;
  std::string subtitle;
  std::function<void()> onTap;
};
// An account tile at least 96 high: badge and pill on top (the pill gives way first), the title
// (at most 3 lines) and the subtitle (at most 5). The whole card is the tap target.
Widget SettingsBentoTile(SettingsBentoTileOptions options);

// A row of two tiles of equal width and the taller one's height.
Widget SettingsTilePair(Widget left, Widget right);

struct SettingsRowOptions {
  Key key;
  IconData icon;
  Color iconColor = kSettingsAccentColor;
  std::string title;
  std::string subtitle;
  Widget trailing;  // none: a chevron
  Widget titleBadge;
  std::function<void()> onTap;
};
// A settings row: icon badge, title and subtitle, and the trailing element.
Widget SettingsRow(SettingsRowOptions options);

// An empty box standing where a row is left out; group cards drop it.
Widget SettingsRowPlaceholder();
// A rounded card (radius 16) stacking the rows; placeholders and null rows are dropped and
// neighbours are parted by a divider indented 58 from the start and 14 from the end.
Widget SettingsGroupCard(Widgets rows, Key key = {});

struct SettingsSwitchTileOptions {
  Key key;        // the row's
  Key switchKey;  // the switch's
  IconData icon;
  std::string title;
  std::string subtitle;
  std::optional<bool> value;  // unset shows as off
  std::function<void(bool)> onChanged;
};
// A row with a switch; a tap on the rest of the row asks for the opposite of what it shows.
Widget SettingsSwitchTile(SettingsSwitchTileOptions options);

struct BatterySaverState {
  std::optional<bool> enabled;  // unset shows as off
  bool applying = false;
  std::optional<std::string> message;
  bool operator==(const BatterySaverState&) const = default;
};
// A switch showing the state's value; it cannot be moved while the state is applying.
Widget BatterySaverSwitch(const BatterySaverState& state, std::function<void(bool)> onChanged,
                          Key key = Key("battery-saver-switch"));

// A rounded pill (radius 10) with icon and label; the whole pill is the tap target.
Widget ProfileActionPill(Key key, IconData icon, const std::string& label,
                         std::function<void()> onTap);

struct AccountInfoWidgetOptions {
  AccountInfo info;
  std::function<void()> onLogout;
  std::function<void()> onEmailChange;  // none: no e-mail change pill
  std::function<void()> onAccounts;     // none: no accounts pill
};
// The account card: avatar, e-mail, client id and credits, the logout button, and a row of the
// e-mail change and accounts pills when either is given.
Widget AccountInfoWidget(AccountInfoWidgetOptions options);

}  // namespace quelvo

// The hub's views on their own: group cards, tile pairs, pills, the account card's rows and the
// battery-saver switch.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo::testing {
namespace {

// One name serves as both key and title, so a test can find the row by either.
Widget row(const char* name) {
  return SettingsRow({.key = Key(name), .icon = Icons::info, .title = name, .subtitle = "x"});
}

// Only the width is fixed. The height comes from the content, which the height checks below depend
// on.
Widget sized(Widget w, double width = 400) {
  return Align(
      {.alignment = Alignment::topLeft(), .child = SizedBox({.width = width, .child = w})});
}

// The placeholder stands between two real rows, so a card that counted it as a row would draw two
// dividers instead of one.
TEST(SettingsViews, GroupCardsDropPlaceholdersAndPartNeighboursOnce) {
  WidgetTester t;
  t.pumpWidget(sized(SettingsGroupCard({row("a"), SettingsRowPlaceholder(), row("b")})));
  EXPECT_TRUE(t.exists(Key("a")));
  EXPECT_TRUE(t.exists(Key("b")));
  EXPECT_EQ(t.count(byKeyPrefix("settings-divider")), 1u);

  // A null child is dropped like a placeholder: one real row is left, and a single row has no
  // neighbour to be parted from.
  t.pumpWidget(sized(SettingsGroupCard({row("only"), nullptr})));
  EXPECT_EQ(t.count(byKeyPrefix("settings-divider")), 0u);
}

// The second tile's text wraps and pushes it above the minimum height. Equal heights then prove
// that the short tile was stretched to match, and not that both merely sit at the minimum.
TEST(SettingsViews, TilesOfARowShareTheTallerHeight) {
  WidgetTester t;
  t.pumpWidget(sized(SettingsTilePair(
      SettingsBentoTile({.key = Key("short"), .badge = "1", .title = "A", .subtitle = "b"}),
      SettingsBentoTile({.key = Key("tall"),
                         .badge = "2",
                         .title = "A rather long title that wraps",
                         .subtitle = std::string(300, 'w') + " words and more words to wrap"}))));
  const Size a = t.sizeOf(Key("short")), b = t.sizeOf(Key("tall"));
  EXPECT_GE(a.height, kSettingsTileMinHeight);
  EXPECT_GT(b.height, kSettingsTileMinHeight);
  EXPECT_DOUBLE_EQ(a.height, b.height);
  EXPECT_DOUBLE_EQ(a.width, b.width);
}

// Eighty letters cannot fit in a tile 150 wide, so the pill has to give way. The right edge shows
// that it stays inside the tile, and the height under 20 that it did not wrap to a second line.
TEST(SettingsViews, ALongPillShrinksBesideTheIconBadgeOnOneLine) {
  WidgetTester t;
  t.pumpWidget(
      sized(SettingsBentoTile(
                {.key = Key("tile"), .badge = std::string(80, 'B'), .title = "T", .subtitle = "S"}),
            150));
  const Rect tile = t.rectOf(Key("tile"));
  const Rect pill = t.rectOf(byText(std::string(80, 'B')));
  EXPECT_LE(pill.right(), tile.right());
  EXPECT_LT(pill.height, 20.0);
}

TEST(SettingsViews, TheAccountCardHasASecondRowOnlyWithAnAction) {
  WidgetTester t;
  const AccountInfo info{
      .clientId = "C-1", .email = "a@b.cd", .currency = "EUR", .totalCredits = "3"};
  // Signing out alone does not call for the second row: its button is there while the actions row
  // is not.
  t.pumpWidget(sized(AccountInfoWidget({.info = info, .onLogout = [] {}})));
  EXPECT_TRUE(t.exists(Key("settings-logout-button")));
  EXPECT_FALSE(t.exists(Key("settings-account-actions")));

  // With one action in the row, its button takes the whole width instead of leaving an empty half
  // for the absent email change.
  t.pumpWidget(sized(AccountInfoWidget({.info = info, .onLogout = [] {}, .onAccounts = [] {}})));
  EXPECT_FALSE(t.exists(Key("settings-email-change")));
  EXPECT_DOUBLE_EQ(t.sizeOf(Key("accounts-companies")).width,
                   t.sizeOf(Key("settings-account-actions")).width);

  int emails = 0;
  t.pumpWidget(sized(AccountInfoWidget(
      {.info = info, .onLogout = [] {}, .onEmailChange = [&] { ++emails; }, .onAccounts = [] {}})));
  // Two actions share the row evenly. The half-unit tolerance allows for rounding when the width
  // is divided.
  EXPECT_NEAR(t.sizeOf(Key("accounts-companies")).width,
              t.sizeOf(Key("settings-email-change")).width, 0.5);
  t.tap(Key("settings-email-change"));
  t.pump();
  EXPECT_EQ(emails, 1);
}

TEST(SettingsViews, TheBatterySaverSwitchIsLockedWhileApplying) {
  WidgetTester t;
  std::vector<bool> changes;
  auto onChanged = [&](bool v) { changes.push_back(v); };
  t.pumpWidget(Center(BatterySaverSwitch({.applying = true}, onChanged)));
  // Being shown as disabled and ignoring a tap are separate checks, since a switch could look
  // locked and still report a change.
  EXPECT_FALSE(t.isEnabled(Key("battery-saver-switch")));
  t.tap(Key("battery-saver-switch"));
  t.pump();
  EXPECT_TRUE(changes.empty());

  // Pumping a new widget replaces the locked one. Nothing was recorded before, so the single entry
  // expected below comes from this tap.
  t.pumpWidget(Center(BatterySaverSwitch({}, onChanged)));
  t.tap(Key("battery-saver-switch"));
  t.pump();
  EXPECT_EQ(changes, std::vector<bool>{true});  // unset shows as off
}

// The value stays true throughout, because the callback only records and never feeds a new value
// back. Both taps therefore ask for false; a tile that flipped its own state would give false and
// then true.
TEST(SettingsViews, ASwitchRowAsksForTheOppositeOnATapBesideTheSwitch) {
  WidgetTester t;
  std::vector<bool> changes;
  t.pumpWidget(sized(SettingsSwitchTile({.key = Key("row"),
                                         .switchKey = Key("toggle"),
                                         .icon = app_icons::verifiedUser,
                                         .title = "Title",
                                         .subtitle = "Sub",
                                         .value = true,
                                         .onChanged = [&](bool v) { changes.push_back(v); }})));
  t.tap(byText("Title"));
  // A tap on the switch itself must report once. If the row around it reacted too, the list would
  // hold three entries.
  t.tap(Key("toggle"));
  t.pump();
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(changes, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace quelvo::testing

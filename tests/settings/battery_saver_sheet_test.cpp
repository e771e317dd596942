// The battery saver sheet over a state the test publishes, and opened from the settings hub's row
// where it hands its toggles to the hub.
#include "widgets/settings/battery_saver_sheet.h"

#include <gtest/gtest.h>

#include "settings_fixture.h"
#include "widgets/controls.h"
#include "widgets/notice_impression.h"

namespace quelvo::testing {
namespace {

std::optional<Completer<bool>>& heldStore() {
  static std::optional<Completer<bool>> held;
  return held;
}
Task<bool> heldBatterySaverStore(bool) { return heldStore()->future(); }
Task<KestrixSettingApply> reconnectedTunnel() {
  return readyTask(KestrixSettingApply::reconnected);
}

class BatterySaverSheetTest : public SettingsTest {
 protected:
  ~BatterySaverSheetTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    heldStore().reset();
  }
  void openSheet() {
    showing = showBatterySaverSheet(
        *home, [this](bool v) { asked.push_back(v); }, state);
    settle();
  }
  bool toggleOn() {
    Element* e = tester.find(Key("battery-saver-sheet-toggle"));
    EXPECT_NE(e, nullptr);
    auto* w = e ? e->widget().as<SwitchWidget>() : nullptr;
    return w && w->o.value;
  }

  ValueNotifier<BatterySaverState> state;
  std::vector<bool> asked;
  Task<void> showing;
};

TEST_F(BatterySaverSheetTest, AnUnsetValueShowsOffAndTheRowAndTheSwitchAskForOn) {
  openSheet();
  ASSERT_TRUE(shows("battery-saver-sheet"));
  EXPECT_LT(tester.rectOf(Key("battery-saver-sheet")).height, 900);  // as tall as its content
  EXPECT_FALSE(toggleOn());
  EXPECT_FALSE(shows("battery-saver-sheet-note"));
  tester.tap(Key("battery-saver-sheet-row"));
  tester.tap(Key("battery-saver-sheet-toggle"));
  EXPECT_EQ(asked, (std::vector<bool>{true, true}));
  state.setValue({.enabled = true});
  tester.pump();
  EXPECT_TRUE(toggleOn());
  tester.tap(Key("battery-saver-sheet-row"));
  EXPECT_EQ(asked.back(), false);
}

TEST_F(BatterySaverSheetTest, FollowsThePublishedStateWhileOpen) {
  openSheet();
  state.setValue({.enabled = true, .applying = true});
  tester.pump();
  EXPECT_EQ(tester.textOf(Key("battery-saver-sheet-note")), tr("battery_saver_applying"));
  EXPECT_FALSE(tester.isEnabled(Key("battery-saver-sheet-toggle")));
  tester.tap(Key("battery-saver-sheet-row"));
  tester.tap(Key("battery-saver-sheet-toggle"));
  EXPECT_TRUE(asked.empty());

  state.setValue({.enabled = true, .message = tr("battery_saver_reconnected")});
  tester.pump();
  EXPECT_EQ(tester.textOf(Key("battery-saver-sheet-note")), tr("battery_saver_reconnected"));
  EXPECT_TRUE(tester.isEnabled(Key("battery-saver-sheet-toggle")));
  state.setValue({.enabled = false});
  tester.pump();
  EXPECT_FALSE(shows("battery-saver-sheet-note"));
  EXPECT_FALSE(toggleOn());
}

TEST_F(BatterySaverSheetTest, NeverTallerThanMostOfTheScreenAndScrollsToItsCloseButton) {
  tester.setSize({480, 300});
  openSheet();
  const Rect sheet = tester.rectOf(Key("battery-saver-sheet"));
  EXPECT_LE(sheet.height, 300 * 0.92 + 0.5);
  EXPECT_LE(sheet.width, 560);
  EXPECT_NEAR(sheet.y + sheet.height, 300, 0.5);
  EXPECT_GT(tester.rectOf(Key("battery-saver-sheet-close")).y, 300);  // below the fold
  tester.drag(Key("battery-saver-sheet-info-note"), {0, -600});
  tester.pumpAndSettle();
  const Rect close = tester.rectOf(Key("battery-saver-sheet-close"));
  EXPECT_LE(close.y + close.height, 300.5);
  tester.tap(Key("battery-saver-sheet-close"));
  settle();
  ASSERT_TRUE(until([&] { return !shows("battery-saver-sheet") && showing.done(); }));
  EXPECT_FALSE(shows("battery-saver-sheet"));
  EXPECT_TRUE(showing.done());
}

TEST_F(BatterySaverSheetTest, TheHubsRowOpensItAndAChangeGoesOnAfterItCloses) {
  settingsSeams().batterySaverRowShown.replace([] { return true; });
  heldStore().emplace();
  settingsSeams().setBatterySaver.replace(heldBatterySaverStore);
  SettingsPage::hooks().applyBatterySaver = reconnectedTunnel;
  withRootMessenger();
  openHub();
  tester.tap(byText(tr("battery_saver_title")));
  settle();
  ASSERT_TRUE(shows("battery-saver-sheet"));
  tester.tap(Key("battery-saver-sheet-row"));
  tester.pump();
  EXPECT_EQ(tester.textOf(Key("battery-saver-sheet-note")), tr("battery_saver_applying"));
  tester.tap(Key("battery-saver-sheet-close"));
  settle();
  EXPECT_FALSE(shows("battery-saver-sheet"));
  heldStore()->complete(true);
  ASSERT_TRUE(until([&] {
    Element* row = tester.find(Key("battery-saver-switch"));
    return row && row->widget().as<SwitchWidget>()->o.value &&
           tester.isEnabled(Key("battery-saver-switch"));
  }));
  // The hub's row shows the outcome: on, and no longer applying.
  Element* e = tester.find(Key("battery-saver-switch"));
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->widget().as<SwitchWidget>()->o.value);
  EXPECT_TRUE(tester.isEnabled(Key("battery-saver-switch")));
  EXPECT_TRUE(tester.findText(tr("battery_saver_subtitle")));
  // A reconnected tunnel is told in a snack bar that reports itself as a notice.
  ASSERT_TRUE(until([&] { return tester.find(byType<NoticeImpressionWidget>()) != nullptr; }));
  const auto& notice =
      tester.find(byType<NoticeImpressionWidget>())->widget().as<NoticeImpressionWidget>()->o;
  EXPECT_EQ(notice.reason, "snackbar_message");
  EXPECT_EQ(notice.severity, "info");
  EXPECT_EQ(notice.presentation, "snackbar");
  EXPECT_TRUE(tester.findText(tr("battery_saver_reconnected")));
}

}  // namespace
}  // namespace quelvo::testing

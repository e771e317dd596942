// The kill switch page and the premium protocol's two sheets in a real window under Xvfb: saves
// kill_switch_on.png, battery_saver_applying.png and kestrix_diagnostics.png.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/kestrix_diagnostics_sheet.h"
#include "pages/settings/kill_switch_page.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/vpn_settings_seams.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/prefs/prefs.h"
#include "support/screen_shots.h"
#include "widgets/semantics.h"
#include "widgets/settings/battery_saver_sheet.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Opens the kill switch page and the two sheets on prepared state and checks what they say before
// taking the shot. State reaches them in three ways: a stored preference, a notifier passed in by
// the test, and seams replaced with the two coroutines below. Each has to be in place before the
// page or sheet opens.
constexpr uint32_t kVpnSettingsScreensGreen = 0x4CD98B;

Task<std::vector<std::string>> sampleJournal() {
  co_return std::vector<std::string>{
      "03-14 12:00:00.100 engine start, mode=auto battery_saver=0",
      "03-14 12:00:00.870 dialing carrier, host=edge-3.example port=443",
      "03-14 12:00:01.250 carrier ready, protocol KESTRIX/2, rtt_ms=41",
      "03-14 12:00:01.300 pool KESTRIX/2 443,8443,2053",
      "03-14 12:00:09.012 keepalive sent",
  };
}
// Replaces the diagnostic mode seam, so the sheet gets a fixed mode.
Task<std::string> u2Mode() { co_return std::string("u2"); }

class VpnSettingsScreens : public ScreenTest {
 protected:
  void SetUp() override {
    SettingsSeams::resetForTest();
    VpnSettingsSeams::resetForTest();
    Prefs::resetForTest();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    // The window goes first, so no page is left that could call a seam while the seams are being
    // reset.
    ScreenTest::TearDown();
    VpnSettingsSeams::resetForTest();
    SettingsSeams::resetForTest();
    Prefs::resetForTest();
  }
};

TEST_F(VpnSettingsScreens, KillSwitchOn) {
  // A second reset after SetUp's, this time with the switch stored as on; it must precede open(),
  // as the page is to start from it.
  Prefs::resetForTest({{kKillSwitchPreference, true}});
  open(kKillSwitchPageRoute, MakeKillSwitchPage());
  ASSERT_NE(driver->find("kill-switch-toggle"), nullptr);
  // The page's switch reads on.
  std::optional<bool> on;
  const SemanticsNode tree = collectSemantics(host->view());
  std::string seen;
  // Gathers role and label of each node for the failure message and keeps the last checked state
  // found. With no checkable node on the page, "on" stays empty and the comparison with true
  // fails.
  for (const SemanticsNode* n : flattenSemantics(tree)) {
    seen += std::string(semanticsRoleName(n->data.role)) + ":" + n->data.label + " | ";
    if (n->data.checked) on = n->data.checked;
  }
  EXPECT_EQ(on, true) << seen;
  EXPECT_GT(shoot("kill_switch_on.png", kVpnSettingsScreensGreen, 12), 0.0005);
}

TEST_F(VpnSettingsScreens, BatterySaverApplying) {
  // Declared before the sheet's task, so it is destroyed after it and the sheet never outlives the
  // state it listens to.
  ValueNotifier<BatterySaverState> state({.enabled = true, .applying = true});
  Task<void> showing = showBatterySaverSheet(
      *page, [](bool) {}, state);
  ASSERT_TRUE(settleOn("battery-saver-sheet-note"));
  ASSERT_NE(driver->find("battery-saver-sheet-note"), nullptr);
  EXPECT_TRUE(driver->shows(tr("battery_saver_applying"), "battery-saver-sheet-note"))
      << driver->textUnder("battery-saver-sheet-note");
  // The share of green is not checked here; the note's text above carries the test.
  shoot("battery_saver_applying.png", kVpnSettingsScreensGreen, 12);
  backToFirst();
}

TEST_F(VpnSettingsScreens, KestrixDiagnosticsWithAJournal) {
  vpnSettingsSeams().kestrixDiagnostics.replace(sampleJournal);
  settingsSeams().kestrixDiagnosticMode.replace(u2Mode);
  Task<void> showing = showKestrixDiagnosticsSheet(page);
  ASSERT_TRUE(settleOn("kestrix-diagnostics-status"));
  ASSERT_NE(driver->find("kestrix-diagnostics-status"), nullptr);
  // The journal's lines show.
  EXPECT_TRUE(driver->shows("carrier ready, protocol KESTRIX/2")) << driver->textUnder();
  // With a threshold of 0.0, any green at all is enough.
  EXPECT_GT(shoot("kestrix_diagnostics.png", kVpnSettingsScreensGreen, 12), 0.0);
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing

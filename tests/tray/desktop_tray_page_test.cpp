/*
 * Checks that the tray page offers what the desktop can support and that its switches reach the
 * stored settings. The tray is made and initialised before the page is pumped, as the page gets no
 * tray passed in. Work started by a tap finishes on the main loop, so the tests wait there before
 * they check.
 */
#include "pages/tray/desktop_tray_page.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "tray_fixture.h"

namespace quelvo::testing_support {
namespace {

class DesktopTrayPageTest : public TrayBusTest {};

TEST_F(DesktopTrayPageTest, WithoutATrayHostThePageOffersQuitAndLocksTheTraySwitches) {
  startDesktop({.watcher = false, .hostRegistered = false, .notifications = false});
  auto& tray = makeTray();
  await(tray.initialize({}));
  WidgetTester tester(&clock);
  tester.pumpWidget(makeDesktopTrayPage());
  EXPECT_TRUE(tester.exists(Key("tray_unavailable")));
  EXPECT_TRUE(tester.isEnabled(Key("tray_icon")));
  EXPECT_FALSE(tester.isEnabled(Key("tray_close")));
  EXPECT_FALSE(tester.isEnabled(Key("tray_start_hidden")));
  tester.tap(Key("tray_quit"));
  // Waits for the quit to run its course; the check below repeats the condition so that a timeout
  // fails the test.
  runMainLoopUntil([&] { return platform.windows->destroyed; });
  EXPECT_TRUE(platform.windows->destroyed);
}

TEST_F(DesktopTrayPageTest, FlippingASwitchAppliesAndStoresTheChange) {
  startDesktop();
  auto& tray = makeTray();
  await(tray.initialize({}));
  WidgetTester tester(&clock);
  tester.pumpWidget(makeDesktopTrayPage());
  EXPECT_FALSE(tester.exists(Key("tray_unavailable")));
  EXPECT_TRUE(tester.isEnabled(Key("tray_close")));
  tester.tap(Key("tray_autostart"));
  // Waits for both, since the setting alone could be seen while the change is still being applied.
  runMainLoopUntil([&] { return !tray.applying() && tray.settings().autostart(); });
  tester.pump();
  EXPECT_TRUE(tray.settings().autostart());
  EXPECT_TRUE(DesktopAutostart::isEnabled());
  EXPECT_TRUE(tester.isEnabled(Key("tray_start_hidden")));
  EXPECT_FALSE(tester.exists(Key("tray_message")));
}

}  // namespace
}  // namespace quelvo::testing_support

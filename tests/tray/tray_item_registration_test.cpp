// The real indicator on the private bus, before a watcher that counts registrations: a walk
// through connect, disconnect and a location change registers the tray item once, and later
// changes reach the panel through the item's change signals.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "desktop/tray_plugin.h"
#include "tray_fixture.h"

namespace quelvo::testing_support {
namespace {

using namespace std::chrono_literals;

class TrayItemRegistrationTest : public TrayBusTest {};

TEST_F(TrayItemRegistrationTest, AWalkThroughConnectDisconnectAndALocationChangeRegistersOnce) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  startDesktop();
  auto indicator = desktop::makeIndicatorTray();
  platform.registry.provide<TrayService>(indicator);
  daemon->setTunnel("disconnected");
  auto& tray = makeTray();
  await(tray.initialize({}));
  ASSERT_TRUE(indicator->hasIndicator());
  ASSERT_TRUE(runMainLoopUntil([&] { return desktop->itemRegistrations() > 0; }));

  TrayHomeStatus home;
  home.signedIn = true;
  home.mainActionEnabled = true;
  home.serviceLabel = "Amsterdam";
  tray.update(home);
  daemon->setTunnel("connected", "wireguard", "svc-1");
  nextPoll(tray);
  ASSERT_EQ(tray.state(), "connected");
  home.serviceLabel = "Frankfurt";
  tray.update(home);
  daemon->setTunnel("disconnected");
  for (int i = 0; i < 3 && tray.state() != "disconnected"; ++i) nextPoll(tray);
  ASSERT_EQ(tray.state(), "disconnected");
  // Let the bus traffic of the last change settle: the menu and icon calls are answered.
  ASSERT_TRUE(runMainLoopUntil([&] { return !tray.polling(); }));
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(desktop->itemRegistrations(), 1);
}

}  // namespace
}  // namespace quelvo::testing_support

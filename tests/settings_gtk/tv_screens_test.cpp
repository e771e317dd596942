// The TV consoles page with the LAN proxy on and the TV protocol page in a real window under Xvfb:
// saves tv_consoles_proxy_on.png and tv_protocol_page.png.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/tv_consoles_page.h"
#include "pages/tv/tv_protocol_page.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_hotspot_service.h"
#include "services/prefs/prefs.h"
#include "support/screen_shots.h"
#include "utils/page_registry.h"
#include "utils/tv_device.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Renders the consoles page with a LAN proxy actually running on a loopback address, then the
// protocol page as a TV shows it, and looks for each page's accent colour in its shot. The proxy,
// the TV flag, the seams and the prefs are shared by the process, so the fixture resets them
// around the window's life.
constexpr uint32_t kGreen = 0x4CD98B;
constexpr uint32_t kFocusBlue = 0x8FB0FF;

class TvScreens : public ScreenTest {
 protected:
  void SetUp() override {
    SettingsSeams::resetForTest();
    // The page shows "smartdns-bound-ip" from this stored address, which the consoles test looks
    // up.
    Prefs::resetForTest({{kSmartDnsBoundIpPreference, std::string("198.51.100.23")}});
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    LanProxyHotspotService::resetForTest();
    // Open connections end on the main loop, so it is run until none is left, for 2 s at most. The
    // result is not checked: a connection that lingers does not fail the test.
    runMainLoopUntil([] { return LanProxyHotspotService::liveConnectionsForTest() == 0; }, 2s);
    TvDevice::resetForTest();
    SettingsSeams::resetForTest();
    Prefs::resetForTest();
  }
  fake::FakePlatform platform;
};

TEST_F(TvScreens, ConsolesPageWithTheProxyOn) {
  platform.interfaces->interfaces = {{"eth0", {"127.0.0.2"}, true, false, false, {8}}};
  LanProxyOptions o;
  o.bindAddress = "127.0.0.2";
  o.preferredPort = 0;
  // The options go in through the reset, so this has to come before start().
  LanProxyHotspotService::resetForTest(std::move(o));
  Task<bool> starting = LanProxyHotspotService::start();
  ASSERT_TRUE(runMainLoopUntil([&] { return starting.done(); }));
  ASSERT_TRUE(starting.get());
  open(kTvConsolesPageRoute, pages().build(kTvConsolesPageRoute));
  ASSERT_NE(driver->find("lan-proxy-toggle"), nullptr);
  ASSERT_NE(driver->find("smartdns-bound-ip"), nullptr);
  host->view().pointerScroll({200, 400}, {0, 260});  // down to the proxy's address
  settle();
  EXPECT_GT(shoot("tv_consoles_proxy_on.png", kGreen, 12), 0.0005);
}

TEST_F(TvScreens, TvProtocolPage) {
  TvDevice::_apply(true);
  // Held until the test ends while the page is open. No protocol is tapped, so the choice is never
  // read.
  Task<std::optional<TvProtocolChoice>> choosing = openTvProtocolPage(
      *page,
      {.protocols = {VPNProtocolType::quelvo, VPNProtocolType::quelvoKestrix,
                     VPNProtocolType::wireguard, VPNProtocolType::vless, VPNProtocolType::hysteria},
       .current = VPNProtocolType::wireguard,
       .automatic = false,
       .tunnelUp = true});
  ASSERT_TRUE(settleOn("tv-protocol-wireguard"));
  ASSERT_NE(driver->find("tv-protocol-wireguard"), nullptr);
  EXPECT_GT(shoot("tv_protocol_page.png", kFocusBlue, 12), 0.0005);
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing

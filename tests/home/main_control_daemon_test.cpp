// The main control with the real tunnel controller over the fake daemon: a tap connects the
// selected service, a second tap stops it as the customer.
#include "home_harness.h"
#include "profiles/profile_fixtures.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The read below is a plain function without captures, so a test hands it the list through this
// global. It has to be filled before the page loads.
ActiveServiceList gMainControlDaemonListed;
Task<ServicesRead> mainControlDaemonListedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gMainControlDaemonListed));
}

class MainControlDaemonTest : public HomeHarness {
 protected:
  // The tunnel controller's state is shared by the process. It is reset before the page is built
  // and again after the test, so that neither a tunnel from an earlier suite nor one from here is
  // carried over.
  MainControlDaemonTest() { MyVPN::resetForTest(); }
  ~MainControlDaemonTest() override { MyVPN::resetForTest(); }
};

TEST_F(MainControlDaemonTest, ATapConnectsTheSelectedServiceAndASecondTapStopsIt) {
  // The refresh fetches the list set here, so this order is needed: the page must find the
  // daemon's protocols known when the tap comes.
  daemon->setProtocols({{"wireguard", "WireGuard"}});
  ASSERT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  json svc = serviceJson("svc-a");
  // The service needs a usable profile, because the real controller builds its connect request
  // from it.
  svc["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
  gMainControlDaemonListed = {serviceOf(svc)};
  homeSeams().performActiveServicesRead.replace(mainControlDaemonListedRead);

  // No engine is passed in, unlike in the scripted tests, so the page works through the real
  // controller down to the fake daemon.
  tester.pumpWidget(MakeHomePage({}));
  settle();
  auto& home = state();
  spawn(home._loadActiveServers(), "load");
  ASSERT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
  ASSERT_TRUE(home.model().selection._selectedService);
  home.model().connect._selectedProtocol = VPNProtocolType::wireguard;

  spawn(home._pressConnectButton(), "tap");
  ASSERT_TRUE(driveUntil([&] {
    return home.model().connect.connectState == ConnectState::connect;
  })) << "state "
      << int(home.model().connect.connectState);
  const auto connects = daemon->requests("connect");
  // Exactly one request: a tap that reached the daemon twice would end in the same shown state and
  // go unnoticed without this count.
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].params.value("protocol", ""), "wireguard");

  spawn(home._pressConnectButton(), "second tap");
  ASSERT_TRUE(
      driveUntil([&] { return home.model().connect.connectState == ConnectState::disconnect; }));
  const auto stops = daemon->requests("disconnect");
  ASSERT_EQ(stops.size(), 1u);
  // The source travels with the request, so the daemon can tell the customer's own stop from the
  // one made by a protocol switch, which the next test expects as "switch".
  EXPECT_EQ(stops[0].params.value("source", ""), "user");
}

TEST_F(MainControlDaemonTest, ASwitchToVlessStopsAsASwitchAndConnectsTheVlessProfile) {
  daemon->setProtocols({{"wireguard", "WireGuard"}, {"vless", "VLESS"}});
  ASSERT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  const std::string link =
      "vless://6f1c3a52-8e0b-4d7e-9a51-000000000001@203.0.113.9:443?encryption=none&security=tls"
      "&sni=www.example.com&type=tcp#Test";
  json svc = serviceJson("svc-a");
  // Both protocols belong to the same service, so the switch changes the protocol and keeps the
  // selection.
  svc["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
  svc["protocols"].push_back({{"id", "vless"},
                              {"name", "VLESS"},
                              {"client_protocol", "vless"},
                              {"artefacts", {{"client_url_txt", b64(link)}}}});
  gMainControlDaemonListed = {serviceOf(svc)};
  homeSeams().performActiveServicesRead.replace(mainControlDaemonListedRead);

  tester.pumpWidget(MakeHomePage({}));
  settle();
  auto& home = state();
  spawn(home._loadActiveServers(), "load");
  ASSERT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
  home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
  spawn(home._pressConnectButton(), "tap");
  ASSERT_TRUE(
      driveUntil([&] { return home.model().connect.connectState == ConnectState::connect; }));

  spawn(home._switchProtocol(VPNProtocolType::vless), "switch");
  // The shown state alone would not do, since the page still shows the old tunnel as connected
  // when the switch begins. The second connect request and the cleared switching flag tell that
  // the new tunnel is meant.
  ASSERT_TRUE(driveUntil([&] {
    return daemon->requests("connect").size() == 2 && !home.model().connect._switching &&
           home.model().connect.connectState == ConnectState::connect;
  })) << "switching "
      << home.model().connect._switching << " state " << int(home.model().connect.connectState)
      << " error " << home.model().error._homeError.value_or("-");
  const auto stops = daemon->requests("disconnect");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].params.value("source", ""), "switch");
  const auto connects = daemon->requests("connect");
  // Index 0 is the WireGuard connect of the tap and index 1 that of the switch. The wait above has
  // already made sure that there are two.
  EXPECT_EQ(connects[1].params.value("protocol", ""), "vless");
}

}  // namespace
}  // namespace quelvo::testing

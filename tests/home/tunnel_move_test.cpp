// The customer's pick of a service and the move of a live tunnel to it.
#include "home_harness.h"
#include "localization/translations.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using P = VPNProtocolType;

int gSwitchedEvents = 0;
// Serves both as the scripted answer and as the source of the picks, so an index in pick() names
// the same service that the list holds.
ActiveServiceList gTunnelMoveListed;
Task<ServicesRead> tunnelMoveListedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gTunnelMoveListed));
}

class TunnelMoveTest : public HomeHarness {
 protected:
  // Runs before each test's mount(), so the launch's own load already gets the scripted list. The
  // globals are reset here because they outlive the fixture.
  TunnelMoveTest() {
    gSwitchedEvents = 0;
    gTunnelMoveListed = {serviceOf(serviceJson("svc-a")), serviceOf(serviceJson("svc-b")),
                         serviceOf(serviceJson("svc-c"))};
    auto& seams = homeSeams();
    seams.performActiveServicesRead.replace(tunnelMoveListedRead);
    seams.protocolSwitched.replace([](std::string, std::string, std::optional<std::string>,
                                      std::string) { ++gSwitchedEvents; });
    engine->available = std::vector<P>{P::wireguard, P::vless};
  }
  // Writes the model directly after mounting, so a test starts from svc-a on WireGuard whatever
  // the launch has loaded by then.
  HomePageState& ready(ConnectState state) {
    auto& home = mount();
    home.model().services._services = gTunnelMoveListed;
    home.model().services._servicesLoading = false;
    home.model().selection._selectedService = gTunnelMoveListed[0];
    home.model().connect._selectedProtocol = P::wireguard;
    // For a live tunnel the engine is set up first, so that page and engine agree by the time the
    // connect state is set.
    if (state == ConnectState::connect) {
      engine->tunnelStatus = TunnelStatus::connected;
      engine->activeService = "svc-a";
      engine->protocol = P::wireguard;
    }
    home.setConnectState(state);
    return home;
  }
  // Spawned, not awaited: a move may still be waiting for the old tunnel to stop when this
  // returns, which lets a test pick again in the middle of it.
  void pick(HomePageState& home, int index) {
    spawn(home._selectService(gTunnelMoveListed[index]), "pick");
    settle();
  }
  // Dereferences the selection without a check, so a service must be selected; ready() sees to
  // that.
  std::string selected(HomePageState& home) { return home.model().selection._selectedService->id; }
};

TEST_F(TunnelMoveTest, PicksWithoutALiveTunnelOnlySelect) {
  auto& home = ready(ConnectState::disconnect);
  // Picking the service already selected still counts as the customer's choice, though the
  // selection itself doesn't change.
  pick(home, 0);
  EXPECT_TRUE(home.model().selection._customerChoseService);
  EXPECT_EQ(selected(home), "svc-a");
  pick(home, 1);
  EXPECT_EQ(selected(home), "svc-b");
  EXPECT_TRUE(engine->stops.empty());
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(TunnelMoveTest, AMoveStopsTheOldTunnelAndConnectsTheNewService) {
  auto& home = ready(ConnectState::connect);
  pick(home, 0);  // the selected one again: nothing moves
  EXPECT_TRUE(engine->stops.empty());
  engine->statusAfterConnect = TunnelStatus::connected;
  pick(home, 1);
  EXPECT_EQ(engine->stops, std::vector<DisconnectSource>{DisconnectSource::switching});
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-b"});
  EXPECT_EQ(home.model().connect.connectState, ConnectState::connect);
  // The whole move is one switch of the engine's, its hold finished once.
  EXPECT_EQ(engine->switchesAsked, 1);
  EXPECT_EQ(engine->holdFinishes, std::vector<bool>{true});
  EXPECT_FALSE(home.model().connect._switching);
  // No event, no preference.
  EXPECT_EQ(gSwitchedEvents, 0);
  EXPECT_TRUE(engine->remembered.empty());
}

TEST_F(TunnelMoveTest, AThirdPickDuringAMoveEndsItWithoutAConnect) {
  auto& home = ready(ConnectState::connect);
  // The slow stop keeps the move open after pick() returns, so the third pick lands inside it.
  engine->stopDelay = 2s;
  pick(home, 1);
  ASSERT_TRUE(home.model().connect._switching);
  pick(home, 2);
  EXPECT_EQ(selected(home), "svc-c");
  // Passes the 2 s stop; the 20 s after it give a late connect the time to show up.
  advance(3s);
  advance(20s);
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_EQ(engine->stops.size(), 1u);
  EXPECT_FALSE(home.model().connect._switching);
  // A move that was cut short finishes its hold with false, where a completed one gives true.
  EXPECT_EQ(engine->holdFinishes, std::vector<bool>{false});
}

TEST_F(TunnelMoveTest, AnOldTunnelThatStaysUpFailsTheMove) {
  auto& home = ready(ConnectState::connect);
  // The stop is accepted but the tunnel stays up, so the move has to give up waiting.
  engine->stopDropsTunnel = false;
  pick(home, 1);
  advance(16s);
  advance(16s);
  EXPECT_EQ(home.model().error._switchError, "service_switch_stop_failed");
  EXPECT_TRUE(engine->connects.empty());
  // The failed move doesn't roll the pick back: svc-b stays selected though nothing was connected.
  EXPECT_EQ(selected(home), "svc-b");
}

}  // namespace
}  // namespace quelvo::testing

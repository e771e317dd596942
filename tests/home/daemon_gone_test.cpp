// Home over the real tunnel controller when the fake daemon goes away while the tunnel is up: the
// control goes off at once (never disconnecting), home and the tray name the reason within two
// seconds, a press answers with it and starts nothing, and the daemon's return takes the reason
// away and brings the tunnel back by itself. A daemon that never answers a connect is named too.
#include "home_harness.h"
#include "localization/translations.h"
#include "pages/home/daemon_watch.h"
#include "profiles/profile_fixtures.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

ActiveServiceList gDaemonGoneListed;
Task<ServicesRead> daemonGoneListedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gDaemonGoneListed));
}
Task<std::optional<std::string>> daemonGoneOnline() {
  return readyTask(std::optional<std::string>("eth0=192.168.1.2"));
}

class DaemonGoneTest : public HomeHarness {
 protected:
  DaemonGoneTest() {
    MyVPN::resetForTest();
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  }
  ~DaemonGoneTest() override {
    MyVPN::resetForTest();
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  }

  // Home with one WireGuard service listed and the control off.
  HomePageState& readyHome() {
    daemon->setProtocols({{"wireguard", "WireGuard"}});
    EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
    json svc = serviceJson("svc-a");
    svc["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
    gDaemonGoneListed = {serviceOf(svc)};
    auto& seams = homeSeams();
    seams.performActiveServicesRead.replace(daemonGoneListedRead);
    seams.readNetworkFingerprint.replace(daemonGoneOnline);
    seams.trafficProbe.replace([] { return readyTask(true); });
    tester.pumpWidget(SnackBarHost(MakeHomePage({})));
    settle();
    auto& home = state();
    EXPECT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
    home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
    return home;
  }
  HomePageState& connectedHome() {
    auto& home = readyHome();
    spawn(home._pressConnectButton(), "tap");
    EXPECT_TRUE(
        driveUntil([&] { return home.model().connect.connectState == ConnectState::connect; }));
    return home;
  }

  // Drives until done, remembering whether the control ever showed disconnecting.
  bool driveWatching(HomePageState& home, const std::function<bool()>& done, Duration limit) {
    return driveUntil(
        [&] {
          sawDisconnecting |= home.model().connect.connectState == ConnectState::disconnecting;
          return done();
        },
        limit);
  }

  bool sawDisconnecting = false;
};

TEST_F(DaemonGoneTest, TheReasonShowsWhileTheDaemonIsGoneAndTheTunnelReturnsWithIt) {
  auto& home = connectedHome();
  ASSERT_EQ(home.model().connect.connectState, ConnectState::connect);
  const std::string reason = tr("linux_daemon_not_running");
  auto& m = home.model();

  daemon->stop();
  // The socket's removal is seen before any poll tick comes due.
  ASSERT_TRUE(driveWatching(
      home,
      [&] {
        return m.connect.connectState == ConnectState::disconnect && m.error._homeError == reason;
      },
      2s))
      << "state " << int(m.connect.connectState) << " error " << m.error._homeError.value_or("-");
  EXPECT_TRUE(m.connect._tunnelDropped);
  settle();  // the next frame tells the tray
  EXPECT_TRUE(DesktopTray::instance().homeStatus().error);
  EXPECT_TRUE(VpnDesiredState::sessionResumeEligible());

  // A press meanwhile answers with the reason: the control never turns to connecting.
  bool sawConnecting = false;
  const Task<void> pressing = home._pressConnectButton();
  ASSERT_TRUE(driveUntil(
      [&] {
        sawConnecting |= m.connect.connectState == ConnectState::connecting;
        return pressing.done();
      },
      1s));
  EXPECT_FALSE(sawConnecting);
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->message, reason);

  // Long after, nothing reconnects, and the services reloads of those 40 s leave the reason
  // standing: an answer from the backend does not mend a missing daemon.
  bool leftOff = false, reasonGone = false;
  driveWatching(
      home,
      [&] {
        leftOff |= m.connect.connectState != ConnectState::disconnect;
        reasonGone |= m.error._homeError != reason;
        return false;
      },
      40s);
  EXPECT_FALSE(leftOff);
  EXPECT_FALSE(reasonGone);
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_TRUE(driveUntil([&] { return m.error._homeError == reason; }, kDaemonRecheckEvery));

  daemon->start();
  ASSERT_TRUE(driveWatching(
      home, [&] { return m.connect.connectState == ConnectState::connect; }, 10s))
      << "state " << int(m.connect.connectState) << " error " << m.error._homeError.value_or("-");
  EXPECT_FALSE(m.error._homeError);
  settle();
  EXPECT_FALSE(DesktopTray::instance().homeStatus().error);
  EXPECT_EQ(daemon->requests("connect").size(), 2u);
  EXPECT_EQ(daemon->requests("disconnect").size(), 0u);
  EXPECT_FALSE(sawDisconnecting);
}

// A daemon that takes the connect and never answers: once the daemon's limits have run out, home
// is off and names the service on this computer, and the services reloads after it leave that.
TEST_F(DaemonGoneTest, AConnectTheDaemonNeverAnswersIsNamedAndTheServicesReloadsLeaveIt) {
  auto& home = readyHome();
  auto& m = home.model();
  daemon->on("connect", fakes::DaemonAnswer::silence());
  spawn(home._pressConnectButton(), "tap");
  const std::string reason = tr("linux_daemon_not_answering");
  ASSERT_TRUE(driveUntil(
      [&] {
        return m.connect.connectState == ConnectState::disconnect && m.error._homeError == reason;
      },
      80s))
      << "state " << int(m.connect.connectState) << " error " << m.error._homeError.value_or("-");
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
  bool reasonGone = false;
  driveUntil(
      [&] {
        reasonGone |= m.error._homeError != reason;
        return false;
      },
      40s);
  EXPECT_FALSE(reasonGone);
}

// A reason the watch did not put up (a later error) stays when the daemon answers again.
TEST_F(DaemonGoneTest, TheDaemonsReturnLeavesAnotherErrorStanding) {
  auto& home = connectedHome();
  auto& m = home.model();
  daemon->stop();
  ASSERT_TRUE(driveUntil([&] { return m.error._homeError.has_value(); }, 2s));
  home.rebuild([&] { home._setHomeError("something else", HomeErrorOrigin::capture()); });
  daemon->start();
  ASSERT_TRUE(driveUntil([&] { return !DaemonPresence::instance().missing(); }, 10s));
  EXPECT_EQ(m.error._homeError, "something else");
}

}  // namespace
}  // namespace quelvo::testing

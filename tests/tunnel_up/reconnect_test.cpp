// Reconnecting a running tunnel against the fake daemon and the fake backend, whose name is not
// loopback so that the reconnect hold really holds requests.
#include <gtest/gtest.h>

#include "endpoints/test_resolver.h"
#include "fakes/fake_backend.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "tunnel/connect_fixture.h"

namespace quelvo::testing_support {
namespace {

using fakes::DaemonAnswer;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using T = VPNProtocolType;

// {"client_id":"acc-1"}, unsigned.
const std::string kToken = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";
// The path under which the fake backend answers the service list and by which fetches() counts.
// The backend's base already ends in /api, so the path leaves that part out.
constexpr const char* kServices = "/services/active";

// Drives MyVPN::reconnectIfActive for service 42 with a fake daemon below it and a fake backend
// above it. The hold, the account calls and the profile cache are reset before and after each
// test, since their state is static and would otherwise leak from one test into the next.
class ReconnectTest : public ConnectFixture {
 protected:
  ReconnectTest() {
    ReconnectHold::resetForTest();
    resetAccountCallsForTest();
    KestrixProfileCache::resetForTest();
    // The function answers with no directory, so the profile cache is given no place on disk and a
    // test cannot pick up a profile left by an earlier run.
    KestrixProfileCache::setCacheDirForTest([] { return std::optional<std::string>(); });
    backend = fakes::FakeBackend::started();
    base = "http://api.quelvo.test:" + std::to_string(backend->port()) + "/api";
    MyAPI::hooks().endpoint.currentBase = [this] { return base; };
    ReconnectHold::installHooks();
    MyAPI::_setAccessToken(kToken);
    // Service 42 is listed from the start, so a test calls listed() or onSequence() just when it
    // needs another answer.
    listed({service});
  }
  ~ReconnectTest() override {
    backend.reset();
    ReconnectHold::resetForTest();
    resetAccountCallsForTest();
    KestrixProfileCache::setCacheDirForTest({});
    KestrixProfileCache::resetForTest();
  }

  static FakeResponse list(const std::vector<ActiveService>& services) {
    nlohmann::json data = nlohmann::json::array();
    for (const auto& s : services) data.push_back(record_json::plain(s.toJson()));
    return FakeResponse::success(data);
  }
  void listed(const std::vector<ActiveService>& services) {
    backend->on("GET", kServices, list(services));
  }
  // The wireguard tunnel of service 42 that the controller runs.
  void runningTunnel() {
    // Daemon and controller have to tell the same story: the daemon reports service 42 as
    // connected, and the controller holds the protocol, the engine and the id. Without the engine
    // a reconnect has nothing to stop and ends with false.
    daemon->setTunnel("connected", "wireguard", "42");
    vpn()._selectedProtocol = T::wireguard;
    vpn()._activeEngine = LinuxDaemonVPNProtocol::create(T::wireguard);
    vpn().activeServiceId = "42";
  }
  // Counts from the start of the test, so the thresholds in the tests are running totals and not
  // the requests since the last step.
  size_t fetches() const { return backend->requests(kServices).size(); }
  void settle() { drain(); }
  // Waits until the run sleeps its retry delay.
  void untilPausing() {
    // Ready work is run first, then the next timer must be exactly 2 s away. Call this before
    // moving the clock into the pause: with 1 ms already gone the comparison would not match.
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return clock.nextTimerIn() == Duration(2s);
    }));
  }
  void expectLetGo() {
    EXPECT_FALSE(ReconnectHold::holdingAppTraffic()) << "the gate is closed";
    EXPECT_EQ(vpn().configurationApplyLeases, 0) << "the lease and the own attempt are let go";
  }

  testing::ScopedLoopbackResolver resolver;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::string base;
  ActiveService service = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
};

// The call answers false and sends nothing, yet it still moves the profile revisions of both the
// saved service and its replacement, so profiles cached before the save count as outdated.
TEST_F(ReconnectTest, ATunnelThatIsNotTheServicesIsLeftAloneWithoutARequest) {
  struct Case {
    const char* name;
    std::optional<std::string> active;
    bool split;
    bool wasActiveBeforeSave;
  };
  const Case cases[] = {
      {"another service runs", "7", false, false},
      {"another service runs, seen before the save", "7", false, true},
      {"a split tunnel runs", "42", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass sets the running tunnel up again, because the case before it may have changed the
    // active id; the two lines below then apply this case's difference.
    runningTunnel();
    vpn().activeServiceId = c.active;
    vpn().splitTunnelActive = c.split;
    // The revisions keep rising from case to case, so they are compared with their value just
    // before the call: one call adds exactly one to each.
    const auto before = KestrixProfileCache::revisionFor("42").second;
    const auto targetBefore = KestrixProfileCache::revisionFor("43").second;
    ReconnectArgs args;
    args.wasActiveBeforeSave = c.wasActiveBeforeSave;
    args.replacementServiceId = "43";
    EXPECT_FALSE(drive(MyVPN::reconnectIfActive("42", args)));
    EXPECT_EQ(KestrixProfileCache::revisionFor("42").second, before + 1);
    EXPECT_EQ(KestrixProfileCache::revisionFor("43").second, targetBefore + 1);
    EXPECT_EQ(backend->requestCount(), 0u);
    EXPECT_TRUE(daemon->requests().empty());
    expectLetGo();
  }
}

TEST_F(ReconnectTest, FailedFetchesAreRetriedAfterTheirPauseBeforeAnythingIsStopped) {
  runningTunnel();
  backend->onSequence(
      "GET", kServices,
      {FakeResponse::refusal(500, "down"), FakeResponse::refusal(500, "down"), list({service})});
  Task<bool> run = MyVPN::reconnectIfActive("42");
  // Round 1 sees one fetch, nothing new at 1999 ms, and the second fetch once the last millisecond
  // has passed. Round 2 does the same for the third, which gets the good list. Until then the old
  // tunnel stays up, as no disconnect has been sent.
  for (size_t n = 1; n <= 2; ++n) {
    ASSERT_TRUE(runMainLoopUntil([&] { return fetches() >= n; }));
    untilPausing();
    clock.advance(1999ms);
    settle();
    EXPECT_EQ(fetches(), n);
    EXPECT_TRUE(daemon->requests("disconnect").empty());
    clock.advance(1ms);
  }
  EXPECT_TRUE(drive(run));
  EXPECT_EQ(fetches(), 3u);
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_EQ(connectParams(0)["service"], "42");
  EXPECT_EQ(connectParams(0)["protocol"], "wireguard");
  EXPECT_EQ(vpn().activeServiceId, "42");
  expectLetGo();
}

// A list that was read and lacks the service is an answer and not a failure: there is no retry,
// the tunnel goes down, the active id is cleared and the run reports false.
TEST_F(ReconnectTest, AServiceGoneFromTheListStopsItsTunnel) {
  runningTunnel();
  listed({withProfile("7", "wireguard", "peer_conf", testing::wireGuardProfile())});
  EXPECT_FALSE(drive(MyVPN::reconnectIfActive("42")));
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);
  EXPECT_TRUE(daemon->requests("connect").empty());
  EXPECT_FALSE(vpn().activeServiceId);
  expectLetGo();
}

TEST_F(ReconnectTest, OtherRequestsWaitWhileTheRunsOwnPassAndAFailedConnectIsRetried) {
  runningTunnel();
  daemon->onSequence("connect",
                     {DaemonAnswer::error("tunnel_failed", "no handshake"), DaemonAnswer::ok()});
  Task<bool> run = MyVPN::reconnectIfActive("42");
  waitForRequests("connect", 1);
  EXPECT_TRUE(ReconnectHold::holdingAppTraffic());
  // Started while the gate is closed, so this request has to wait although it asks for the same
  // list as the run itself.
  Task<DataOrFailure<ActiveServiceList>> other = ActiveServicesApi::getActiveServices();
  untilPausing();
  clock.advance(2s);
  // The run's own fetch goes through the gate; the other one still waits.
  ASSERT_TRUE(runMainLoopUntil([&] { return fetches() >= 2; }));
  waitForRequests("connect", 2);
  EXPECT_FALSE(other.done());
  // The first fetch came before the failed connect and the second belongs to the retry, which
  // reads the list anew. Had the other request slipped past the gate, there would be three; the
  // third comes after the run has ended.
  EXPECT_EQ(fetches(), 2u);

  EXPECT_TRUE(drive(run));
  EXPECT_TRUE(drive(other).isSuccess());
  EXPECT_EQ(fetches(), 3u);
  EXPECT_EQ(vpn().activeServiceId, "42");
  expectLetGo();
}

TEST_F(ReconnectTest, AnAccountSwitchWhileConnectingSupersedesTheRunAndLetsTheGateGo) {
  runningTunnel();
  // The daemon leaves the connect unanswered, so the run is still waiting there when the account
  // revision is raised.
  daemon->on("connect", DaemonAnswer::silence());
  int superseded = 0;
  ReconnectArgs args;
  args.onSuperseded = [&] { ++superseded; };
  Task<bool> run = MyVPN::reconnectIfActive("42", args);
  waitForRequests("connect", 1);
  EXPECT_TRUE(ReconnectHold::holdingAppTraffic());
  EXPECT_EQ(vpn().configurationApplyLeases, 2);  // the own attempt's and the run's
  MyAPI::_raiseAccountRevision();

  EXPECT_FALSE(drive(run, 1s, 200s));
  EXPECT_GE(superseded, 1);
  // A superseded run does not go into the retry that a failed connect would get.
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
  expectLetGo();
}

TEST_F(ReconnectTest, ATunnelSeenBeforeTheSaveIsConnectedAgainWithoutHoldingTraffic) {
  runningTunnel();
  // The controller no longer knows an active service and the daemon is down, so
  // wasActiveBeforeSave is the one sign that service 42 had a tunnel.
  vpn().activeServiceId.reset();
  daemon->setTunnel("disconnected");
  // The generation is compared because a gate opened and closed again within the run would go
  // unseen by a look at holdingAppTraffic() afterwards.
  const int64_t gates = ReconnectHold::gateGeneration();
  ReconnectArgs args;
  args.wasActiveBeforeSave = true;
  EXPECT_TRUE(drive(MyVPN::reconnectIfActive("42", args)));
  EXPECT_EQ(ReconnectHold::gateGeneration(), gates) << "a tunnel that was down needs no gate";
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);
  EXPECT_EQ(vpn().activeServiceId, "42");

  // With no engine held there is nothing to stop, and so nothing is connected.
  MyVPN::resetForTest();
  daemon->setTunnel("disconnected");
  // Drops the connect of the first half, which would otherwise be counted in the check below.
  daemon->clearRequests();
  clock.advance(5s);
  EXPECT_FALSE(drive(MyVPN::reconnectIfActive("42", args)));
  EXPECT_TRUE(daemon->requests("connect").empty());
  expectLetGo();
}

// The run takes a lease of its own on the caller's attempt and gives back just that one. The
// attempt stays current and must be finished by the caller, which brings the count from 1 to 0.
TEST_F(ReconnectTest, ACallersAttemptIsLeasedForTheRunAndLeftOpenAfterIt) {
  runningTunnel();
  auto attempt = MyVPN::beginOwnedConfigurationApply();
  ReconnectArgs args;
  args.configurationApply = attempt;
  EXPECT_TRUE(drive(MyVPN::reconnectIfActive("42", args)));
  EXPECT_EQ(vpn().configurationApplyLeases, 1) << "only the caller's own lease is left";
  EXPECT_TRUE(attempt->isCurrent()) << "the attempt adopted the run's stop and connect";
  attempt->finish();
  expectLetGo();
}

}  // namespace
}  // namespace quelvo::testing_support

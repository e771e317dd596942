// Connecting a service end to end against the fake daemon: the start queue, the port ladder and
// what a connect leaves behind.
#include "connect_fixture.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/stores/vpn_desired_state.h"

namespace quelvo::testing_support {
namespace {

using fakes::DaemonAnswer;
using fakes::DaemonRequest;
using fakes::FakeDaemon;
using namespace std::chrono_literals;
using T = VPNProtocolType;
using R = ConnectResultReason;

class ConnectServiceTest : public ConnectFixture {};

TEST_F(ConnectServiceTest, AWireGuardServiceStartsOnceAndIsRemembered) {
  const auto service = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  ConnectArgs args;
  args.protocol = T::wireguard;
  EXPECT_TRUE(drive(connect(service, args)));

  // The count proves that a plain WireGuard start makes one attempt and no retry; connectParams(0)
  // then reads the parameters of that first request.
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  const auto params = connectParams(0);
  EXPECT_EQ(params["service"], "42");
  EXPECT_EQ(params["protocol"], "wireguard");
  EXPECT_NE(params["config_text"].get<std::string>().find("Endpoint = 203.0.113.1:51820"),
            std::string::npos);
  // A successful start stores the service and protocol twice, once as the active pair and once as
  // the desired pair. The ladder test with two failures expects neither service id to be stored.
  EXPECT_EQ(pref(kActiveServiceIdKey), "42");
  EXPECT_EQ(pref(kActiveProtocolKey), "wireguard");
  EXPECT_EQ(pref(kDesiredServiceIdKey), "42");
  EXPECT_EQ(pref(kDesiredProtocolKey), "wireguard");
  EXPECT_EQ(MyVPN::connectionRevision().value(), 1);
  EXPECT_EQ(vpn().activeServiceId, "42");
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult::success());
  ASSERT_EQ(record.reports.size(), 1u);
  EXPECT_EQ(record.reports[0].outcome, VpnBridgeOutcome::started);
  EXPECT_EQ(record.reports[0].port, 51820);

  // The first confirmed "connected" enters the history once.
  EXPECT_EQ(drive(MyVPN::status()), TunnelStatus::connected);
  EXPECT_EQ(drive(MyVPN::status()), TunnelStatus::connected);
  EXPECT_EQ(recorded, std::vector<std::string>{"42"});
}

TEST_F(ConnectServiceTest, AQuelvoHandshakeTimeOutClimbsToTheNextPortAfterAPause) {
  const auto service = withProfile("7", "quelvo", "peer_conf", quelvoOn(443));
  // The fake daemon counts a request before it asks this handler for the answer, so a size of 1
  // means the first connect is being answered. That one fails, and later ones get the default
  // success.
  daemon->on("connect", [](const DaemonRequest& r, FakeDaemon& d) {
    if (d.requests("connect").size() == 1)
      return DaemonAnswer::error("tunnel_failed", "no handshake");
    return d.defaultAnswer(r);
  });
  ConnectArgs args;
  args.protocol = T::quelvo;
  auto task = connect(service, args);
  // The trace line shows that the first failure has been handled. The fake clock must not move
  // earlier, or the advance could pass before the pause has begun.
  ASSERT_TRUE(runMainLoopUntil([&] { return traced("port ladder: quelvo no handshake on 443"); }));
  // The two advances bracket the pause between rungs: at 399 ms there is still one request, and
  // the second is awaited once 999 ms have passed in total.
  clock.advance(399ms);
  drain();
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
  clock.advance(600ms);
  waitForRequests("connect", 2);
  EXPECT_TRUE(drive(task));

  const std::string second = connectParams(1)["config_text"];
  EXPECT_NE(second.find("Endpoint = 203.0.113.1:3478"), std::string::npos);
  EXPECT_NE(connectParams(0)["config_text"].get<std::string>().find(":443"), std::string::npos);
  Prefs* prefs = await(Prefs::instance());
  // Running the clock until idle lets work still queued after the connect finish before the stored
  // port is read. The port that worked, 3478, is kept under a key made from the service id.
  clock.runUntilIdle();
  EXPECT_EQ(prefs->getInt(VpnPortLadder::preferenceKey("7")), 3478);
  // Each rung reports for itself, so the failed attempt on 443 stays visible beside the successful
  // one on 3478.
  ASSERT_EQ(record.reports.size(), 2u);
  EXPECT_EQ(record.reports[0].outcome, VpnBridgeOutcome::timedOut);
  EXPECT_EQ(record.reports[0].port, 443);
  EXPECT_EQ(record.reports[1].outcome, VpnBridgeOutcome::started);
  EXPECT_EQ(record.reports[1].port, 3478);
}

TEST_F(ConnectServiceTest, ALadderStopsAtTheFirstFailureThatIsNotATimeOut) {
  const auto service = withProfile("7", "quelvo", "peer_conf", quelvoOn(443));
  // The error code decides whether the ladder goes on. The first answer, tunnel_failed, leads to a
  // second attempt; bad_request ends the climb there, which gives two requests in total.
  daemon->onSequence("connect", {DaemonAnswer::error("tunnel_failed", "no handshake"),
                                 DaemonAnswer::error("bad_request", "refused")});
  ConnectArgs args;
  args.protocol = T::quelvo;
  EXPECT_FALSE(drive(connect(service, args)));
  EXPECT_EQ(daemon->requests("connect").size(), 2u);
  // The result comes from the last rung, not the first: bad_request becomes invalidConfig and
  // keeps the daemon's own message.
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult(R::invalidConfig, "refused"));
  // A failed start holds the new engine but leaves the active service and the wish alone.
  EXPECT_FALSE(vpn().activeServiceId);
  EXPECT_EQ(pref(kActiveServiceIdKey), std::nullopt);
  EXPECT_EQ(pref(kDesiredServiceIdKey), std::nullopt);
  ASSERT_TRUE(vpn()._activeEngine);
  EXPECT_EQ(vpn()._activeEngine->type(), T::quelvo);
  EXPECT_EQ(vpn()._selectedProtocol, T::quelvo);
}

// A daemon that takes the connect and never answers would not answer on another port: the climb
// ends at its first rung with the daemon named.
TEST_F(ConnectServiceTest, ADaemonThatDoesNotAnswerEndsTheLadderAtItsFirstRung) {
  const auto service = withProfile("7", "quelvo", "peer_conf", quelvoOn(443));
  daemon->on("connect", DaemonAnswer::silence());
  ConnectArgs args;
  args.protocol = T::quelvo;
  auto task = connect(service, args);
  // The request has to reach the daemon before the clock moves, so that the advance runs out the
  // wait for this answer.
  waitForRequests("connect", 1);
  clock.advance(kDaemonConnectMethodTimeout);
  EXPECT_FALSE(drive(task));
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_FALSE(traced("port ladder: quelvo no handshake on 443"));
  // The result is a timeout here too, yet no further port is tried. The ladder therefore tells a
  // daemon that reported a missing handshake from one that gave no answer at all.
  EXPECT_EQ(
      vpn().lastConnectResult,
      ConnectResult(R::timeout,
                    "LINUX_DAEMON_NOT_ANSWERING: the daemon did not answer connect within 60s"));
}

TEST_F(ConnectServiceTest, AnOvertakenConnectStopsItsEngineBeforeTheNextStarts) {
  const auto first = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  const auto second = withProfile("43", "wireguard", "peer_conf", testing::wireGuardProfile());
  // Delaying the first answer by 200 ms keeps the first start in flight while the second connect
  // is requested. Without the delay the first could finish and would not be overtaken.
  daemon->on("connect", [](const DaemonRequest& r, FakeDaemon& d) {
    auto answer = d.defaultAnswer(r);
    if (d.requests("connect").size() == 1) answer.after(200ms);
    return answer;
  });
  ConnectArgs args;
  args.protocol = T::wireguard;
  auto one = connect(first, args);
  waitForRequests("connect", 1);
  auto two = connect(second, args);
  EXPECT_FALSE(drive(one));
  EXPECT_TRUE(drive(two));

  // The daemon also logs other methods, so the list is reduced to starts and stops before the
  // order is compared. The disconnect between the two connects shows that the first engine is
  // stopped before service 43 starts.
  std::vector<std::string> order;
  for (const auto& m : daemon->methods()) {
    if (m == "connect" || m == "disconnect") order.push_back(m);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"connect", "disconnect", "connect"}));
  EXPECT_EQ(connectParams(1)["service"], "43");
  EXPECT_EQ(vpn().activeServiceId, "43");
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult::success());
  // The tail of the start queue is empty again once the last start has finished, so a later
  // connect has nothing left to wait for.
  EXPECT_FALSE(vpn()._nativeStartTail);
}

TEST_F(ConnectServiceTest, NoStartIsSentWhileAStopIsInFlight) {
  const auto service = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  // The daemon and the app state are both set to a running tunnel for service 41, so the
  // disconnect below has an engine to stop. All of these fields have to describe the same tunnel.
  daemon->setTunnel("connected", "wireguard", "41");
  vpn().activeServiceId = "41";
  vpn()._activeEngine = LinuxDaemonVPNProtocol::create(T::wireguard);
  vpn()._selectedProtocol = T::wireguard;
  daemon->on("disconnect", [](const DaemonRequest& r, FakeDaemon& d) {
    auto answer = d.defaultAnswer(r);
    // The slow answer keeps the stop in flight for 150 ms, long enough for the connect to be
    // requested behind it.
    answer.after(150ms);
    return answer;
  });
  auto stop = MyVPN::disconnect();
  waitForRequests("disconnect", 1);
  ConnectArgs args;
  args.protocol = T::wireguard;
  auto start = connect(service, args);
  EXPECT_TRUE(drive(start));
  // The stop was not driven by itself. That it is done when the start returns shows that the start
  // waited for it.
  EXPECT_TRUE(stop.done());
  std::vector<std::string> order;
  for (const auto& m : daemon->methods()) {
    if (m == "connect" || m == "disconnect") order.push_back(m);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"disconnect", "connect"}));
}

TEST_F(ConnectServiceTest, AnUnconfirmedEarlierStopBlocksTheStartAndIsReportedWithPortZero) {
  const auto service = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  // The daemon still reports tunnel 41 while the flag says that an earlier stop was not confirmed.
  // Starting 42 now could leave two tunnels competing, so no connect may be sent.
  daemon->setTunnel("connected", "wireguard", "41");
  vpn()._shutdownUnconfirmed = true;
  ConnectArgs args;
  args.protocol = T::wireguard;
  EXPECT_FALSE(drive(connect(service, args)));
  EXPECT_TRUE(daemon->requests("connect").empty());
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult(R::unknown, kShutdownNotConfirmed));
  // Callers recognise this state by the message text, so the text stored in the result and the
  // check in isPreviousStopPending must stay in step.
  EXPECT_TRUE(MyVPN::isPreviousStopPending(vpn().lastConnectResult->message()));
  ASSERT_EQ(record.reports.size(), 1u);
  // The start was blocked before any port was tried, hence the port 0 and the outcome errored
  // instead of timedOut.
  EXPECT_EQ(record.reports[0].port, 0);
  EXPECT_EQ(record.reports[0].outcome, VpnBridgeOutcome::errored);
}

// Adds what premium and summary-only services need. The session hook answers true at once, and the
// two port maps of KestrixApi are static, so they are cleared before and after each test to keep
// entries from leaking into another one.
class PremiumConnectTest : public ConnectFixture {
 protected:
  PremiumConnectTest() {
    hooks->syncDaemonSession = []() -> Task<bool> { co_return true; };
    KestrixApi::_kestrixPortOverrides().clear();
    KestrixApi::_kestrixOnlyPort22().clear();
  }
  ~PremiumConnectTest() override {
    KestrixApi::_kestrixPortOverrides().clear();
    KestrixApi::_kestrixOnlyPort22().clear();
  }
  // Builds a service that lists its protocols without their profile text, the state in which a
  // connect has to load a configuration first or use a fixed text.
  ActiveService summary(const std::string& id, std::vector<ServiceProtocol> protocols,
                        bool split = false) {
    ActiveServiceFields f;
    f.id = id;
    f.location = "Amsterdam";
    f.configurationSummary = true;
    f.splitTunneling = split;
    f.protocols = std::move(protocols);
    return ActiveService(std::move(f));
  }
  // The record id and the protocol name are set separately, because a record such as kx-1 can
  // stand for the protocol quelvo-kestrix.
  static ServiceProtocol announced(const std::string& id, std::string name, std::string kind) {
    ServiceProtocol p = testing::record(id, {});
    p.name = std::move(name);
    p.artefactKinds = {std::move(kind)};
    return p;
  }
};

TEST_F(PremiumConnectTest, ASummaryOnlyPremiumServiceSendsTheEnrolmentTextWithoutLoading) {
  offerPremium();
  const auto service =
      summary("77", {announced("quelvo-kestrix", "quelvo-kestrix", "config_json")});
  ConnectArgs args;
  args.protocol = T::quelvoKestrix;
  EXPECT_TRUE(drive(connect(service, args)));
  // No key was requested, so the connect did not go through the configuration loader; the daemon
  // got the fixed enrolment text instead.
  EXPECT_TRUE(record.configurationKeys.empty());
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_EQ(connectParams(0)["config_text"], kSummaryOnlyKestrixProfile);
  EXPECT_EQ(connectParams(0)["protocol"], "quelvo-kestrix");
}

TEST_F(PremiumConnectTest, ASummaryLoadsItsProfileFirstAndAFailedLoadEndsTheConnect) {
  MyAPI::_setAccessToken("token-1");
  const auto service = summary("42", {announced("wireguard", "wireguard", "peer_conf")});
  ConnectArgs args;
  args.protocol = T::wireguard;
  // No configuration answer is set yet, so the load fails. The connect must end with the loader's
  // message and without a daemon request.
  EXPECT_FALSE(drive(connect(service, args)));
  EXPECT_EQ(record.configurationKeys, std::vector<std::string>{"wireguard"});
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult(R::unknown, "no such profile"));
  EXPECT_TRUE(daemon->requests("connect").empty());

  record.configurationAnswer =
      withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  EXPECT_TRUE(drive(connect(service, args)));
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
}

// The key sent to the loader is the id of the matching record. Asked for vlessXhttp, the record
// named vless gives vless-main; a split service asked for wireguard gives its premium record kx-1;
// a service without records falls back to the protocol name openvpn.
TEST_F(PremiumConnectTest, TheConfigurationKeyIsTheRecordOfTheLoadedProtocol) {
  const auto vless = summary("5", {announced("vless-main", "vless", "vless_client_url_txt")});
  const auto split = summary("6", {announced("kx-1", "quelvo-kestrix", "config_json")}, true);
  const auto bare = summary("8", {});
  struct Case {
    const ActiveService* service;
    T asked;
    std::string key;
  } cases[] = {{&vless, T::vlessXhttp, "vless-main"},
               {&split, T::wireguard, "kx-1"},
               {&bare, T::openvpn, "openvpn"}};
  for (const auto& c : cases) {
    record.configurationKeys.clear();
    // The loads fail because no answer is set; what counts here is the key that was requested.
    EXPECT_FALSE(drive(MyVPN::loadServiceConfiguration(*c.service, c.asked)).isSuccess());
    EXPECT_EQ(record.configurationKeys, std::vector<std::string>{c.key}) << c.key;
  }
  LoadConfigurationArgs overtaken;
  // A caller that is no longer current gets its own error code, so it can be told apart from a
  // failed load.
  overtaken.isCurrent = [] { return false; };
  const auto superseded = drive(MyVPN::loadServiceConfiguration(vless, T::vless, overtaken));
  EXPECT_EQ(superseded.code(), "configuration_superseded");
  // A full record needs no loading.
  const auto full = withProfile("9", "wireguard", "peer_conf", testing::wireGuardProfile());
  EXPECT_TRUE(drive(MyVPN::loadServiceConfiguration(full, T::wireguard)).isSuccess());
  // The list still holds openvpn from the last loop case, so neither the superseded load nor the
  // full record requested a key.
  EXPECT_EQ(record.configurationKeys, std::vector<std::string>{"openvpn"});
}

TEST_F(PremiumConnectTest, APremiumStartTimeOutPutsThePortOnAutomaticUnlessOnlyPort22) {
  offerPremium();
  daemon->on("connect", DaemonAnswer::error("busy", "KESTRIX_START_TIMEOUT: carrier silent"));
  const auto premium =
      summary("free:abc", {announced("quelvo-kestrix", "quelvo-kestrix", "config_json")});
  ConnectArgs args;
  args.protocol = T::quelvoKestrix;
  args.freeAllocationPrepared = true;
  EXPECT_FALSE(drive(connect(premium, args)));
  // A service id with the free prefix stores its override twice, under free:abc and under the
  // shared key free.
  EXPECT_EQ(KestrixApi::_kestrixPortOverrides()["free:abc"], "auto");
  EXPECT_EQ(KestrixApi::_kestrixPortOverrides()["free"], "auto");

  KestrixApi::_kestrixPortOverrides().clear();
  // With the port 22 flag set for this id, the same timeout must leave the overrides empty. The
  // map was cleared first, so an entry could come only from this connect.
  KestrixApi::_kestrixOnlyPort22()["free:abc"] = true;
  EXPECT_FALSE(drive(connect(premium, args)));
  EXPECT_TRUE(KestrixApi::_kestrixPortOverrides().empty());

  KestrixApi::_kestrixOnlyPort22().clear();
  // The error code busy is unchanged and only the message differs, which shows that the start
  // timeout is recognised by its message.
  daemon->on("connect", DaemonAnswer::error("busy", "KESTRIX_START_DECLINED: no"));
  EXPECT_FALSE(drive(connect(premium, args)));
  EXPECT_TRUE(KestrixApi::_kestrixPortOverrides().empty());
}

TEST_F(PremiumConnectTest, ACompanyServiceFailsClosedAndGetsNoProgramRoutes) {
  offerPremium();
  ActiveServiceFields f;
  f.id = "c1";
  f.location = "Office";
  f.access = "corporate";
  f.corporateOrganizationId = "org";
  f.configurationSummary = true;
  f.protocols = {announced("quelvo-kestrix", "quelvo-kestrix", "config_json")};
  const ActiveService company(std::move(f));
  EXPECT_FALSE(drive(connect(company)));
  ASSERT_TRUE(vpn().lastConnectResult);
  // rfind with position 0 is a prefix test, so the message may carry more detail after the policy
  // text.
  EXPECT_EQ(vpn().lastConnectResult->message()->rfind(kCompanyPolicyUnavailable, 0), 0u);
  EXPECT_TRUE(daemon->requests("connect").empty());

  myVpnConnectNeighbours().companyPolicyGate.replace(
      [](ActiveService, int64_t, int64_t, std::function<bool()>) {
        return readyTask(CompanyGateVerdict{true, 3, std::nullopt});
      });
  EXPECT_EQ(drive(MyVPN::appRouteExitsFor(company)), AppRoutes{});
  // The connect's own result is ignored, as this part is about the request that was sent. The
  // parameter app_routes must be absent, not just empty.
  drive(connect(company));
  ASSERT_FALSE(daemon->requests("connect").empty());
  EXPECT_FALSE(connectParams(0).contains("app_routes"));
}

}  // namespace
}  // namespace quelvo::testing_support

// The free connect through the real engine over the fake daemon: a running paid tunnel is
// stopped first, the free "connect" carries the free client's parameters, and a connect or stop
// from elsewhere meanwhile ends it quietly. Saves, per-device split rules, release and delete.
#include "free_connection_fixture.h"
#include "profiles/profile_fixtures.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/split_prefs.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using fakes::FakeResponse;
using namespace std::chrono_literals;

// Each connect is started as a pending task over a fake daemon and a fake backend; a test may act
// while it is pending, then drives it to its end with finish(). Results are judged by the outcome,
// by the requests both fakes recorded and by the shared MyVPN state. serve() must install the
// backend's answers before a connect asks for them. Tests that begin with a paid tunnel bring it
// up through the same engine, so its own connect request is already in the daemon's log when the
// free one is counted.
class FreeConnect : public FreeConnectionFixture {
 protected:
  // The base fixture has just cleared the process-wide protocol offer, so it is filled and read
  // again here, before a test body can connect.
  FreeConnect() {
    daemon->setProtocols({{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX"}});
    EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  }
  FreeDomesticPolicy ruPolicy() {
    return *FreeDomesticPolicy::fromJson(
        RecordJson{{"version", "2026-12-01"},
                   {"country_code", "RU"},
                   {"direct_domains", {"gosuslugi.ru", "yandex.ru"}}});
  }
  // A paid WireGuard tunnel up through the engine.
  void paidTunnelUp() {
    json svc = serviceJson("paid-1");
    // The profile travels inside the service as base64 text, so it is encoded before the service
    // is parsed.
    svc["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
    const auto up =
        MyVPN::connectService(ActiveService::fromJson(RecordJson::parse(svc.dump())),
                              {.protocol = VPNProtocolType::wireguard, .userInitiated = true});
    // A fatal assertion leaves only this helper; the calling test carries on after it.
    ASSERT_TRUE(driveUntil([&] { return up.done(); }));
    ASSERT_TRUE(up.get());
    ASSERT_EQ(MyVPN::state().activeServiceId, std::optional<std::string>("paid-1"));
  }
  // Hands the task back without waiting, which lets a test issue a second connect or a stop before
  // this one ends. The route {3, 7} names two different cities, as a route like {3, 3} is refused.
  Task<FreeConnectOutcome> connect(FreeConnectOptions options = {}) {
    return FreeVpnConnection::connectDetailed({3, 7}, ruPolicy(), {}, options);
  }
  FreeConnectOutcome finish(const Task<FreeConnectOutcome>& task) {
    EXPECT_TRUE(driveUntil([&] { return task.done(); }));
    return task.get();
  }
};

TEST_F(FreeConnect, ARunningPaidTunnelIsStoppedAndTheFreeServiceStarts) {
  serve({{"PUT config", FakeResponse::success({{"config_revision", "r2"}})}});
  paidTunnelUp();
  // Read once the paid tunnel is up, so the later difference counts only what the free connect
  // adds.
  const int64_t before = MyVPN::state()._intentRevision;
  auto running = connect();
  const auto second = connect();  // refused while the first runs
  // Finished without any driving: the refusal is decided at once, and it reports neither a
  // connection nor an error.
  ASSERT_TRUE(second.done());
  EXPECT_FALSE(second.get().connected);
  EXPECT_FALSE(second.get().error);
  const auto outcome = finish(running);
  EXPECT_TRUE(outcome.connected) << (outcome.error ? outcome.error->reason : "")
                                 << outcome.detail.value_or("");
  EXPECT_EQ(MyVPN::state().activeServiceId,
            std::optional<std::string>("free:" + sessions.sessionId));
  EXPECT_EQ(MyVPN::state()._intentRevision, before + 2);  // its own stop and start
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);
  const auto connects = daemon->requests("connect");
  // Index 0 is the paid tunnel's start from paidTunnelUp(), index 1 the free one.
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[1].params.value("source", ""), "app");
  EXPECT_EQ(connects[1].params.value("client_capabilities", json()), json({"free_vpn_v1"}));
  // One save for two connect calls: the refused one sent none of its own.
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "PUT", "config").size(), 1u);
  const auto saved = FreeVpnConnection::takeLastSaved();
  ASSERT_TRUE(saved);
  // The revision is the one from the save's reply, kept for whoever takes it after the connect.
  EXPECT_EQ(saved->revision, std::optional<std::string>("r2"));
}

TEST_F(FreeConnect, AStopIssuedElsewhereEndsTheConnectQuietly) {
  serve({{"PUT config", FakeResponse::success()}});
  paidTunnelUp();
  auto running = connect();
  // Spawned while the connect is still pending, so the stop falls in the middle of it; finish()
  // then drives both.
  spawn(MyVPN::disconnect(), "elsewhere");
  const auto outcome = finish(running);
  EXPECT_FALSE(outcome.connected);
  EXPECT_FALSE(outcome.error);
  // The single request is the paid tunnel's own start.
  EXPECT_EQ(daemon->requests("connect").size(), 1u);  // nothing started
}

TEST_F(FreeConnect, SavesPerDeviceRulesAndRefusals) {
  // This answer stays installed for the whole test, so a save attempted further down would be
  // refused as well.
  serve({{"PUT config", FakeResponse::json(409, {{"error", {{"code", "free_config_changed"}}}})}});
  // A bad route fails before any request.
  const auto bad = await(FreeVpnConnection::connectDetailed({3, 3}, ruPolicy(), {}));
  EXPECT_EQ(bad.error ? bad.error->reason : "", "free_validation");
  EXPECT_EQ(backend->requestCount(), 0u);

  // Seeds a known revision for the route {3, 7}, the same route connect() uses; the next save must
  // then name r1 as the revision it builds on.
  FreeVpnConnection::_noteSaved({{"config_revision", "r1"}}, {3, 7});
  const auto changed = finish(connect());
  EXPECT_EQ(changed.error ? changed.error->reason : "", "free_config_changed");
  EXPECT_EQ(backend->requests("PUT", "/free-vpn/config").at(0).param("base_revision"),
            std::optional<std::string>("r1"));
  // A refused save leaves no saved result to take.
  EXPECT_FALSE(FreeVpnConnection::takeLastSaved());

  // Per device only: the rules stay here, nothing is saved, the allocation still runs.
  backend->clearRequests();
  Prefs* prefs = await(Prefs::instance());
  ASSERT_TRUE(prefs);
  // The setting and the local rules are both looked up by the token's owner, so the write and the
  // read below must use the same value.
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  ASSERT_TRUE(await(setSplitTunnelPerDeviceOnly(*prefs, owner, true)));
  const json rule = {{"kind", "domain"}, {"value", "example.org"}};
  // The 409 answer is still in place, so this connect can succeed only by skipping the save.
  const auto local = finish(FreeVpnConnection::connectDetailed({3, 7}, ruPolicy(), {rule}));
  EXPECT_TRUE(local.connected) << (local.error ? local.error->reason : "");
  EXPECT_TRUE(backend->requests("PUT", "/free-vpn/config").empty());
  const auto kept = readLocalFreeSplitRules(*prefs, owner);
  ASSERT_TRUE(kept && kept->size() == 1);
  // Although the rule is not saved on the server, it still travels with the session request.
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "POST", "session").at(0)["split_rules"],
            json::array({rule}));
}

TEST_F(FreeConnect, ReleaseAndDeleteFollowTheFreeTunnel) {
  serve({{"PUT config", FakeResponse::success()}, {"DELETE config", FakeResponse::success()}});
  paidTunnelUp();
  // With a paid service active, release() returns false and must leave the backend alone.
  EXPECT_FALSE(await(FreeVpnConnection::release()));  // not a free session
  EXPECT_TRUE(backend->requests("DELETE", "/free-vpn/session").empty());

  ASSERT_TRUE(finish(connect()).connected);
  // Drops the requests of the connect, so the order checked below holds the deletion's requests
  // alone.
  backend->clearRequests();
  const auto scope = MyAPI::captureAccountRequestScope();
  const auto deleting = FreeVpnConnection::deleteConfiguration(scope, [] { return true; });
  ASSERT_TRUE(driveUntil([&] { return deleting.done(); }));
  EXPECT_TRUE(deleting.get());
  EXPECT_FALSE(MyVPN::state().activeServiceId);
  const auto order = backend->requests();
  // Exactly two requests, session before configuration; deleting also stopped the tunnel, as the
  // empty active service shows.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].method + " " + order[0].path, "DELETE /free-vpn/session");
  EXPECT_EQ(order[0].json(), json({{"session_id", sessions.sessionId}}));
  EXPECT_EQ(order[1].method + " " + order[1].path, "DELETE /free-vpn/config");
}

}  // namespace
}  // namespace quelvo::testing

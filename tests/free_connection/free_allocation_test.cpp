// Allocation from the saved route against the fake backend and daemon: what is sent and in which
// order, the service it answers, the outcomes of its checks, takeover and route override, and the
// snapshot it leaves.
#include "foundation/base64.h"
#include "free_connection_fixture.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using fakes::FakeResponse;
using namespace std::chrono_literals;

// Each test gets a new fixture, but the rows of a table inside one test share it and must reset it
// themselves.
class FreeAllocation : public FreeConnectionFixture {};

TEST_F(FreeAllocation, TheSavedRouteBecomesASignedFreeServiceOfTheDaemonsKey) {
  serve();
  const auto r = allocate();
  // Stops here without a service and prints the reason, because everything below dereferences it.
  ASSERT_TRUE(r.service) << reasonOf(r);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.service->id, "free:" + sessions.sessionId);
  EXPECT_EQ(r.service->location, "FREE");
  EXPECT_EQ(r.service->protocolId, std::optional<std::string>("quelvo-kestrix"));
  EXPECT_EQ(r.service->serviceTier, ConsumerVpnTier::free);
  EXPECT_TRUE(r.service->splitTunneling);
  ASSERT_TRUE(r.service->freeDomesticPolicy);
  EXPECT_EQ(r.service->freeDomesticPolicy->countryCode, "RU");
  ASSERT_EQ(r.service->protocols.size(), 1u);
  const auto& artefacts = r.service->protocols[0].artefacts;
  ASSERT_EQ(artefacts.size(), 1u);
  EXPECT_EQ(artefacts[0].first, "config_json");
  // The artefact is the signed envelope in base64, so it has to be decoded before its signature
  // can be checked.
  const auto envelope = base64Decode(artefacts[0].second);
  ASSERT_TRUE(envelope);
  EXPECT_TRUE(KestrixVPNProtocol::verifyEnvelope(*envelope).ok());

  // The sign-in session first (a renewal), then the identity with both parameters.
  const auto methods = daemon->methods();
  const auto login = std::find(methods.begin(), methods.end(), "auth.login");
  const auto identity = std::find(methods.begin(), methods.end(), "kestrix.device_identity");
  // Both calls must be present before their order is compared: a missing identity call would be
  // end(), and the comparison below would still hold.
  ASSERT_NE(login, methods.end());
  ASSERT_NE(identity, methods.end());
  EXPECT_LT(login, identity);
  const auto asked = daemon->requests("kestrix.device_identity");
  ASSERT_EQ(asked.size(), 1u);
  // Compares the whole parameter object, so an extra or missing parameter fails as well.
  EXPECT_EQ(asked[0].params, json({{"source", "app"}, {"client_capabilities", {"free_vpn_v1"}}}));

  EXPECT_EQ(backend->requests("GET", "/free-vpn/status").size(), 1u);
  const auto posted = fakes::freeVpnBodies(*backend, "POST", "session");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["city_ids"], json({3, 7}));
  EXPECT_EQ(posted[0]["domestic_country_code"], "RU");
  EXPECT_EQ(posted[0]["key_id"], "fake-device-key-1");
  EXPECT_TRUE(posted[0]["public_key"].get<std::string>().starts_with("ssh-ed25519 "));
  // The field is left out altogether when no takeover was asked for, not sent as false.
  EXPECT_FALSE(posted[0].contains("takeover"));
  EXPECT_FALSE(FreeVpnConnection::lastError());
}

TEST_F(FreeAllocation, EveryCheckEndsWithItsReason) {
  // The two counts show how far an allocation got. With 0 and 0 it stopped before asking for a
  // session; with 1 and 1 the session was opened, its answer failed a check, and it was deleted
  // again.
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string reason;
    size_t sessionPosts;
    size_t deletes;
  };
  const Case cases[] = {
      {"empty saved, failed capabilities",
       [this] {
         // Both the saved route and the capabilities are bad here; the reason has to be that of
         // the saved route.
         data.config = json::object();
         serve({{"GET capabilities", FakeResponse::json(500, {{"status", "error"}})}});
       },
       "free_validation", 0, 0},
      {"repeated city",
       [this] {
         data.config = freeSavedConfig({5, 5});
         serve();
       },
       "free_validation", 0, 0},
      {"zero city",
       [this] {
         data.config = freeSavedConfig({0});
         serve();
       },
       "free_validation", 0, 0},
      {"text city",
       [this] {
         data.config = freeSavedConfig({1, "2"});
         serve();
       },
       "free_validation", 0, 0},
      {"seed in the identity",
       [this] {
         // An identity that carries a seed is refused even though the key fields are there. Like a
         // malformed key or a daemon error, it ends as the daemon reason.
         serve();
         daemon->on("kestrix.device_identity",
                    fakes::DaemonAnswer::ok(
                        {{"key_id", "k"}, {"public_key", "ssh-ed25519 AAAA"}, {"seed", "x"}}));
       },
       "linux_daemon_not_running", 0, 0},
      {"50-byte key",
       [this] {
         serve();
         // An SSH public key blob: a 4-byte length of 11, the 11-character name and a 4-byte
         // length of 32, together 19 bytes. With only 31 key bytes after it the blob has 50 bytes
         // instead of 51. The explicit 19 is needed because the text begins with NUL bytes.
         const std::string wire =
             std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(31, 'k');
         daemon->on("kestrix.device_identity",
                    fakes::DaemonAnswer::ok(
                        {{"key_id", "k"}, {"public_key", "ssh-ed25519 " + base64Encode(wire)}}));
       },
       "linux_daemon_not_running", 0, 0},
      {"daemon refuses",
       [this] {
         serve();
         daemon->on("kestrix.device_identity", fakes::DaemonAnswer::error("nope", "no"));
       },
       "linux_daemon_not_running", 0, 0},
      {"empty status",
       [this] {
         serve({{"GET status", FakeResponse::success(json::object())}});
       },
       "free_unavailable", 0, 0},
      {"rate above the cap",
       [this] {
         // The rate is part of the session's answer, so the mismatch shows only after the POST,
         // and the session just opened has to be given back.
         sessions.rateKbps = 9000;
         serve();
       },
       "free_domestic_profile_mismatch", 1, 1},
      {"other domains signed",
       [this] {
         sessions.patch = {{"domains", {"gosuslugi.ru"}}};
         serve();
       },
       "free_domestic_profile_mismatch", 1, 1},
      {"no domestic policy",
       [this] {
         // The country has no policy to go with it, which is found before a session is requested;
         // hence no POST and no DELETE.
         data.config["domestic_country_code"] = "KZ";
         serve();
       },
       "free_domestic_policy_missing", 0, 0},
      {"capabilities that do not parse",
       [this] {
         data.capabilities["domestic_profiles"] = json::object();
         serve();
       },
       "free_unavailable", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows change the routes, the daemon's answer, the saved data and the session settings, so all
    // of these go back to their defaults before setUp runs. Otherwise one row's fault would decide
    // the next row's reason.
    backend->clearRoutes();
    backend->clearRequests();
    daemon->restoreDefault("kestrix.device_identity");
    data = fakes::freeVpnSampleData();
    // Has to follow the line above, which replaces all of the data, the saved route included.
    data.config = freeSavedConfig();
    sessions = {};
    c.setUp();
    const auto r = allocate();
    EXPECT_FALSE(r.service);
    EXPECT_EQ(reasonOf(r), c.reason);
    // The stored error must be the one this call returned, not one left by an earlier row.
    EXPECT_EQ(FreeVpnConnection::lastError(), r.error);
    EXPECT_EQ(backend->requests("POST", "/free-vpn/session").size(), c.sessionPosts);
    EXPECT_EQ(backend->requests("DELETE", "/free-vpn/session").size(), c.deletes);
  }
}

TEST_F(FreeAllocation, ARunningSessionIsRefreshedAndAnUnavailableRefreshBecomesANewSession) {
  // Differs from the id the fake gives to new sessions, so the service id tells a refreshed
  // session from a new one.
  const std::string running = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  const json status = {
      {"session",
       {{"session_id", running},
        {"state", "active"},
        {"expires_at", "2099-01-01T00:00:00Z"},
        {"config",
         {{"domestic_country_code", "RU"}, {"city_ids", {3, 7}}, {"split_rules", nullptr}}}}}};
  serve({{"GET status", FakeResponse::success(status)}});
  auto r = allocate();
  ASSERT_TRUE(r.service) << reasonOf(r);
  EXPECT_EQ(r.service->id, "free:" + running);
  const auto refreshed = fakes::freeVpnBodies(*backend, "POST", "refresh");
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_EQ(refreshed[0]["session_id"], running);
  // A refresh names the running session only; the cities are sent when a new session is opened.
  EXPECT_FALSE(refreshed[0].contains("city_ids"));

  backend->clearRequests();
  backend->on("POST", "/free-vpn/refresh",
              FakeResponse::json(409, {{"error", {{"code", "free_session_active"}}}}));
  // A conflict with another device is final: falling back to a new session here would get round
  // the refusal, so no POST may follow.
  EXPECT_EQ(reasonOf(allocate()), "free_session_other_device");
  EXPECT_TRUE(backend->requests("POST", "/free-vpn/session").empty());

  backend->clearRequests();
  FreeVpnConnection::requestTakeoverOnNextAllocate();  // not carried into the fallback
  backend->on("POST", "/free-vpn/refresh",
              FakeResponse::json(503, {{"error", {{"code", "free_unavailable"}}}}));
  // With a takeover pending no status is read; without it the refresh falls back.
  r = allocate();
  ASSERT_TRUE(r.service);
  EXPECT_TRUE(backend->requests("GET", "/free-vpn/status").empty());
  EXPECT_EQ(fakes::freeVpnBodies(*backend, "POST", "session").at(0)["takeover"], json(true));

  backend->clearRequests();
  // The takeover was used up by the call before. This one reads the status, finds the running
  // session, gets 503 for the refresh and opens a new session without the takeover field.
  r = allocate();
  ASSERT_TRUE(r.service) << reasonOf(r);
  EXPECT_EQ(r.service->id, "free:" + sessions.sessionId);
  const auto fallback = fakes::freeVpnBodies(*backend, "POST", "session");
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_FALSE(fallback[0].contains("takeover"));
}

TEST_F(FreeAllocation, TakeoverAndOverrideAreOneShotAndBoundToTheOwner) {
  serve();
  FreeVpnConnection::requestTakeoverOnNextAllocate();
  // The request was made under the first account. After the change of account it must be dropped,
  // not applied to a session of someone who never asked for it.
  signIn(token("acc-2", "s9"), "refresh-2");  // another account before the allocation
  ASSERT_TRUE(allocate().service);
  EXPECT_FALSE(fakes::freeVpnBodies(*backend, "POST", "session").at(0).contains("takeover"));

  // Saved cities and the cities expected in the request. The override {4, 9} is tied to city 9: it
  // replaces {9} and {2, 9}, which contain it, but not {8}, which is sent as saved.
  const std::pair<json, json> cases[] = {
      {json::array({9}), json({4, 9})},
      {json({2, 9}), json({4, 9})},
      {json::array({8}), json::array({8})},
  };
  for (const auto& [saved, sent] : cases) {
    SCOPED_TRACE(saved.dump());
    backend->clearRequests();
    data.config = freeSavedConfig(saved);
    serve();
    FreeVpnConnection::useRouteOnNextAllocate({4, 9}, 9);
    allocate();
    EXPECT_EQ(fakes::freeVpnBodies(*backend, "POST", "session").at(0)["city_ids"], sent);
    // Asks with city 9, which would match an override still waiting, so an empty answer shows that
    // it is gone even in the row where it was not applied.
    EXPECT_FALSE(FreeVpnConnection::_consumeRouteOverride({9}));  // consumed either way
  }
}

TEST_F(FreeAllocation, TheSnapshotAgesOnTheMonotonicClock) {
  serve();
  ASSERT_TRUE(allocate().service);
  const auto fresh = FreeVpnConnection::recentSavedSnapshot();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->config["city_ids"], json({3, 7}));
  // Moves past the snapshot's lifetime: it was there right after the allocation and is gone 61
  // seconds later.
  clock.advance(61s);
  EXPECT_FALSE(FreeVpnConnection::recentSavedSnapshot());
  // Setting the wall clock back an hour would make the snapshot look new again if its age were
  // measured by wall time; it must stay expired.
  clock.setWallClock(clock.wallNow() - std::chrono::hours(1));
  EXPECT_FALSE(FreeVpnConnection::recentSavedSnapshot());
}

TEST_F(FreeAllocation, TheEnginesSeamAnswersTheAllocation) {
  serve();
  // Puts the allocation behind the connect engine's neighbours, so the calls below reach it as the
  // engine does and get the error as a plain reason text.
  FreeVpnConnection::install();
  auto fine = await(myVpnConnectNeighbours().allocateSavedDetailed([] { return true; }));
  ASSERT_TRUE(fine.service);
  EXPECT_FALSE(fine.errorReason);
  // Replaces the status with an empty object, the same input that gives this reason in the table
  // above.
  backend->on("GET", "/free-vpn/status", FakeResponse::success(json::object()));
  auto busy = await(myVpnConnectNeighbours().allocateSavedDetailed([] { return true; }));
  EXPECT_FALSE(busy.service);
  EXPECT_EQ(busy.errorReason, std::optional<std::string>("free_unavailable"));
  // The installed neighbours are reached through a free function and outlast the fixture, so they
  // are reset for the tests that follow.
  MyVpnConnectNeighbours::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing

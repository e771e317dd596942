/*
 * Runs daemon-backed VPN engines against a fake daemon on a socket and checks both sides of the
 * exchange: the request lines an engine sends and the result it makes of the reply. A start hands
 * over the session and may prepare a block notice before it sends connect; the hooks stand in for
 * those steps. Engines share the status cache and the protocol list across the process, while each
 * one counts its own attempts. Timeouts and cache ages follow the fixture's clock, so tests that
 * force a timeout first wait until the request has arrived.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "daemon_fixture.h"
#include "foundation/log.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using fakes::DaemonAnswer;
using fakes::DaemonProtocol;
using nlohmann::json;
using namespace std::chrono_literals;
using R = ConnectResultReason;
using T = VPNProtocolType;

// The first expected connect line below repeats this text in JSON-escaped form, so both must
// change together; the other tests just need a profile that is not blank.
constexpr const char* kWireGuardProfile =
    "[Interface]\nPrivateKey = aGVsbG8=\nAddress = 10.0.0.2/32\n[Peer]\nEndpoint = "
    "203.0.113.5:51820\n";

class LinuxDaemonEngineTest : public testing_support::DaemonFixture {
 protected:
  // Builds the engine directly and not through VPNProtocolFactory, which returns null for the
  // premium type until the daemon offers it. A test can so start a premium engine with no offer in
  // place.
  std::shared_ptr<LinuxDaemonVPNProtocol> engine(
      T type, std::optional<std::string> serviceId = std::nullopt) {
    auto e = LinuxDaemonVPNProtocol::create(type);
    e->setServiceId(std::move(serviceId));
    return e;
  }
  // The premium protocol is listed either way and just its flag changes, so a false offer means
  // listed but unavailable, not missing.
  void offerPremium(bool offered) {
    auto protocols =
        std::vector<DaemonProtocol>{{"wireguard", "WireGuard"}, {"quelvo", "QuelvoVPN"}};
    protocols.push_back({"quelvo-kestrix", "QuelvoVPN KESTRIX", offered});
    daemon->setProtocols(protocols);
  }
  // The lambda is a coroutine and reads its captures from the closure, not from its own frame, so
  // the hook must stay installed until the task it returned has finished.
  void sessionAccepted(bool accepted) {
    hooks->syncDaemonSession = [this, accepted]() -> Task<bool> {
      ++sessionSyncs;
      co_return accepted;
    };
  }
  int sessionSyncs = 0;
};

// Whole lines are compared, so key order and the absence of a key count as much as the values.
// Service 42 adds app routes and the kill switch, the free service adds source and capabilities,
// and 77 adds the notice configuration and the activity version.
TEST_F(LinuxDaemonEngineTest, SendsTheExactConnectLineForEachKindOfService) {
  offerPremium(true);
  sessionAccepted(true);
  EXPECT_TRUE(await(KillSwitchSettings::setEnabled(true)));

  auto wg = engine(T::wireguard, "42");
  // Only the route keyed by a full path reaches the daemon; the bare name firefox is dropped, as
  // the first expected line shows.
  wg->setAppRoutes({{"/usr/bin/firefox", "direct"}, {"firefox", "direct"}});
  EXPECT_EQ(await(wg->connect(kWireGuardProfile)), ConnectResult::success());

  // The kill switch is a stored setting and not part of an engine, so it has to be turned off here
  // or the next lines would carry it too.
  EXPECT_TRUE(await(KillSwitchSettings::setEnabled(false)));
  auto free = engine(T::quelvo, "free:0123abcd-4567-89ab-cdef-0123456789ab");
  EXPECT_EQ(await(free->connect("free profile")), ConnectResult::success());

  hooks->companyActivityVersion = [](const std::string& id) -> int64_t {
    return id == "77" ? 2 : 0;
  };
  // ordered_json keeps insertion order, whereas plain json sorts its keys and would put enabled
  // before schema_version, which would break the comparison with the third line.
  nlohmann::ordered_json configuration = nlohmann::ordered_json::object();
  configuration["schema_version"] = 1;
  configuration["enabled"] = false;
  auto descriptor =
      std::make_shared<BlockNoticeDescriptor>(BlockNoticeDescriptor{configuration, nullptr});
  std::string preparedFor;
  hooks->prepareBlockNotice = [&](const EngineScope&, std::function<bool()> isCurrent,
                                  const std::string& text, const std::string& service) {
    EXPECT_TRUE(isCurrent());
    preparedFor = service + "|" + text;
    return readyTask(BlockNoticePtr(descriptor));
  };
  json receipt;
  hooks->blockNoticeReady = [&](const BlockNoticePtr& d, const json& r) {
    EXPECT_EQ(d, descriptor);
    receipt = r;
  };
  // Swaps the default reply for one with a receipt but keeps its delay. The engine must hand
  // blockNoticeReady the inner object, without the block_notice_receipt key around it.
  daemon->on("connect", [](const fakes::DaemonRequest& r, fakes::FakeDaemon& d) {
    auto answer = d.defaultAnswer(r);
    return DaemonAnswer::ok({{"block_notice_receipt", {{"payload_sha256", "ab"}}}})
        .after(answer.delay);
  });
  auto premium = engine(T::quelvoKestrix, "77");
  EXPECT_EQ(await(premium->connect("{\"envelope\":1}")), ConnectResult::success());
  EXPECT_EQ(preparedFor, "77|{\"envelope\":1}");
  EXPECT_EQ(receipt, json({{"payload_sha256", "ab"}}));
  EXPECT_EQ(premium->pendingBlockNotice(), descriptor);

  const auto lines = daemon->requests("connect");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[0].line,
      R"({"id":"1","method":"connect","params":{"service":"42","protocol":"wireguard","config_text":)"
      R"("[Interface]\nPrivateKey = aGVsbG8=\nAddress = 10.0.0.2/32\n[Peer]\nEndpoint = 203.0.113.5:51820\n",)"
      R"("wait":true,"app_routes":{"/usr/bin/firefox":"direct"},"killswitch":true}})");
  EXPECT_EQ(
      lines[1].line,
      R"({"id":"1","method":"connect","params":{"service":"free:0123abcd-4567-89ab-cdef-0123456789ab",)"
      R"("protocol":"quelvo","config_text":"free profile","wait":true,"source":"app",)"
      R"("client_capabilities":["free_vpn_v1"]}})");
  // The envelope travels as a string, so its own quotes arrive escaped, while the notice
  // configuration is embedded as a JSON object.
  EXPECT_EQ(
      lines[2].line,
      R"({"id":"1","method":"connect","params":{"service":"77","protocol":"quelvo-kestrix",)"
      R"("config_text":"{\"envelope\":1}","wait":true,)"
      R"("block_notice_configuration":{"schema_version":1,"enabled":false},"company_activity_version":2}})");
  // One hand-over for each of the three starts, although only the premium one depends on the
  // outcome.
  EXPECT_EQ(sessionSyncs, 3);
}

// Spaces, tabs and line breaks alone count as blank. The refused start still uses up an attempt
// number, so the counter is 1 although the daemon saw nothing.
TEST_F(LinuxDaemonEngineTest, ABlankProfileIsRefusedBeforeAnyDaemonCall) {
  auto e = engine(T::wireguard, "1");
  EXPECT_EQ(await(e->connect(" \n\t\r\n ")), ConnectResult::emptyConfig());
  EXPECT_EQ(e->attemptCounter(), 1u);
  EXPECT_EQ(sessionSyncs, 0);
  EXPECT_TRUE(daemon->requests().empty());
}

TEST_F(LinuxDaemonEngineTest, OnlyThePremiumStartNeedsTheSessionHandedOver) {
  sessionAccepted(false);
  EXPECT_EQ(await(engine(T::wireguard, "1")->connect(kWireGuardProfile)), ConnectResult::success());
  EXPECT_EQ(daemon->requests("connect").size(), 1u);

  auto premium = engine(T::quelvoKestrix, "77");
  // The refused hand-over ends the premium start before connect. It sends version instead, to tell
  // a running daemon from an absent one, so the method list holds the first engine's connect and
  // then this version.
  EXPECT_EQ(await(premium->connect("envelope")), ConnectResult::sessionRequired());
  EXPECT_EQ(daemon->methods(), (std::vector<std::string>{"connect", "version"}));

  // A daemon that is not there explains the failed hand-over.
  setenv(kDaemonSocketEnv, (daemon->socketPath() + ".gone").c_str(), 1);
  const auto result = await(premium->connect("envelope"));
  EXPECT_EQ(result.reason(), R::platformRejected);
  EXPECT_EQ(result.message(), "LINUX_DAEMON_NOT_RUNNING: no QuelvoVPN daemon is listening on " +
                                  daemon->socketPath() + ".gone");
}

// The daemon's error code picks the reason and its message is passed on: tunnel_failed becomes
// timeout, no_such_service becomes invalidConfig, and quota ends as unknown.
TEST_F(LinuxDaemonEngineTest, RefusalsBecomeResultsAndRetireTheNotice) {
  sessionAccepted(true);
  int retired = 0;
  auto descriptor = std::make_shared<BlockNoticeDescriptor>();
  hooks->prepareBlockNotice = [&](const EngineScope&, std::function<bool()>, const std::string&,
                                  const std::string&) {
    return readyTask(BlockNoticePtr(descriptor));
  };
  // The comparison yields a bool, so this adds 1 for this very descriptor and 0 for a null or
  // other pointer.
  hooks->retireBlockNotice = [&](const BlockNoticePtr& d) { retired += d == descriptor; };

  fakes::TunnelScript failing;
  failing.failCode = "tunnel_failed";
  failing.failMessage = "no handshake";
  daemon->setScript(failing);
  LogCapture log;
  EXPECT_EQ(await(engine(T::wireguard, "1")->connect(kWireGuardProfile)),
            ConnectResult(R::timeout, "no handshake"));
  EXPECT_TRUE(
      log.contains("Linux daemon connect refused: DaemonReply(tunnel_failed: no handshake)"));

  daemon->on("connect", DaemonAnswer::error("no_such_service", "gone"));
  auto premium = engine(T::quelvoKestrix, "77");
  EXPECT_EQ(await(premium->connect("envelope")), ConnectResult(R::invalidConfig, "gone"));
  EXPECT_EQ(retired, 1);
  EXPECT_EQ(premium->pendingBlockNotice(), nullptr);

  daemon->on("connect", DaemonAnswer::error("quota", "later"));
  EXPECT_EQ(await(engine(T::vless, "1")->connect("vless://x")), ConnectResult(R::unknown, "later"));
}

TEST_F(LinuxDaemonEngineTest, AHungOrBrokenDaemonCarriesTheClientMessage) {
  const struct {
    const char* name;
    DaemonAnswer answer;
    bool hangs;
    ConnectResult expected;
  } cases[] = {
      {"silent", DaemonAnswer::silence(), true,
       ConnectResult(R::timeout,
                     "LINUX_DAEMON_NOT_ANSWERING: the daemon did not answer connect within 60s")},
      {"closed", DaemonAnswer::closeEarly(), false,
       ConnectResult(R::unknown, "the daemon closed the connection without answering connect")},
  };
  // Requests add up over the loop, so the second case must wait for number 2; waiting for 1 would
  // return at once on the first case's request.
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon->on("connect", c.answer);
    auto start = engine(T::wireguard, "1")->connect(kWireGuardProfile);
    waitForRequests("connect", ++sent);
    if (c.hangs) clock.advance(kDaemonConnectMethodTimeout);
    ASSERT_TRUE(runMainLoopUntil([&] { return start.done(); }));
    EXPECT_EQ(start.get(), c.expected);
  }
}

// An unfinished Completer holds the start inside prepareBlockNotice while a stop overtakes it. The
// start's own isCurrent is kept, so it can be asked once before the stop and once after.
TEST_F(LinuxDaemonEngineTest, AStartOvertakenByAStopDoesNotAdoptItsNotice) {
  sessionAccepted(true);
  offerPremium(true);
  Completer<BlockNoticePtr> preparing;
  std::function<bool()> currentTest;
  hooks->prepareBlockNotice = [&](const EngineScope&, std::function<bool()> isCurrent,
                                  const std::string&, const std::string&) {
    currentTest = std::move(isCurrent);
    return preparing.future();
  };
  auto premium = engine(T::quelvoKestrix, "77");
  auto start = premium->connect("envelope");
  ASSERT_TRUE(runMainLoopUntil([&] { return static_cast<bool>(currentTest); }));
  EXPECT_TRUE(currentTest());
  // Not awaited yet: isCurrent must turn false as soon as disconnect has been called, without
  // waiting for the daemon's answer.
  auto stop =
      premium->disconnect(std::string(disconnect_source::daemonWire(DisconnectSource::user)));
  EXPECT_FALSE(currentTest());  // the stop took the next attempt number
  // Without this the start would stay suspended and await(start) could not finish. The result of
  // the start is left unchecked.
  preparing.complete(nullptr);
  EXPECT_TRUE(await(stop));
  await(start);
  EXPECT_EQ(premium->pendingBlockNotice(), nullptr);
}

// A stop yields true when the daemon ended the tunnel or had none running; a timeout and an error
// such as busy yield false.
TEST_F(LinuxDaemonEngineTest, StopsAreConfirmedByTheDaemonOrByNotRunning) {
  daemon->setTunnel("connected", "wireguard", "1");
  auto e = engine(T::wireguard, "1");
  EXPECT_TRUE(await(
      e->disconnect(std::string(disconnect_source::daemonWire(DisconnectSource::checkReconnect)))));
  EXPECT_EQ(daemon->requests("disconnect")[0].params, json({{"source", "autofix"}}));
  EXPECT_EQ(daemon->state(), "disconnected");
  EXPECT_TRUE(await(e->disconnect()));  // "not_running"
  EXPECT_EQ(daemon->requests("disconnect")[1].params, json({{"source", "app"}}));
  // Stops take attempt numbers just as starts do, which is how a stop outdates a start still under
  // way.
  EXPECT_EQ(e->attemptCounter(), 2u);

  daemon->on("disconnect", DaemonAnswer::silence());
  auto stop = e->disconnect("user");
  waitForRequests("disconnect", 3);
  clock.advance(30s);
  ASSERT_TRUE(stop.done());
  EXPECT_FALSE(stop.get());  // "daemon_timeout"
  daemon->on("disconnect", DaemonAnswer::error("busy", "no"));
  EXPECT_FALSE(await(e->disconnect("user")));
}

TEST_F(LinuxDaemonEngineTest, StatusIsCachedForSevenHundredMillisecondsAndClearedByStops) {
  daemon->setTunnel("connected", "wireguard", "1");
  auto wg = engine(T::wireguard);
  auto vless = engine(T::vless);
  EXPECT_EQ(await(wg->status()), TunnelStatus::connected);
  clock.advance(300ms);
  EXPECT_EQ(await(vless->status()),
            TunnelStatus::disconnected);  // the same reply: another engine's tunnel
  EXPECT_EQ(daemon->requests("status").size(), 1u);
  // 300 + 400 ms brings the entry to exactly 700 ms, which already counts as expired, so the next
  // call sends request 2.
  clock.advance(400ms);
  EXPECT_EQ(await(wg->status()), TunnelStatus::connected);
  EXPECT_EQ(daemon->requests("status").size(), 2u);

  EXPECT_TRUE(await(wg->disconnect()));
  EXPECT_EQ(await(wg->status()), TunnelStatus::disconnected);
  EXPECT_EQ(daemon->requests("status").size(), 3u);

  // A failed reply is cached too.
  daemon->on("status", DaemonAnswer::closeEarly());
  clock.advance(700ms);
  EXPECT_EQ(await(wg->status()), TunnelStatus::unknown);
  daemon->restoreDefault("status");
  // The daemon answers normally again, but the failed reply is still cached, so this sends nothing
  // and the count stays at 4.
  EXPECT_EQ(await(wg->status()), TunnelStatus::unknown);
  EXPECT_EQ(daemon->requests("status").size(), 4u);
}

TEST_F(LinuxDaemonEngineTest, SimultaneousStatusCallsShareOneRequest) {
  daemon->setTunnel("connecting", "quelvo", "1");
  daemon->on("status", DaemonAnswer::silence());
  auto a = engine(T::quelvo)->status();
  auto b = engine(T::quelvo)->status();
  auto c = engine(T::wireguard)->status();
  waitForRequests("status", 1);
  clock.advance(9s);
  auto d = engine(T::quelvo)->status();  // still joins the one in flight
  // The limit belongs to the request and not to the caller: d joined at 9 s and ends with the
  // others at 10 s.
  clock.advance(1s);
  for (auto* t : {&a, &b, &c, &d}) {
    ASSERT_TRUE(t->done());
    EXPECT_EQ(t->get(), TunnelStatus::unknown);
  }
  EXPECT_EQ(daemon->requests("status").size(), 1u);

  // A stop in between starts a fresh request instead of joining one sent before it.
  daemon->restoreDefault("status");
  daemon->on("status", DaemonAnswer::ok({{"state", "connected"}}).after(50ms));
  // Ages the cached unknown past 700 ms; otherwise before would be answered from the cache and
  // send no request.
  clock.advance(1s);
  auto before = engine(T::quelvo)->status();
  // The request already under way still answers its own caller but takes no new ones. The total of
  // 3 is one from the silent round, one for before and one for after.
  LinuxDaemonVPNProtocol::clearStatusCache();
  auto after = engine(T::quelvo)->status();
  EXPECT_EQ(await(before), TunnelStatus::connected);
  EXPECT_EQ(await(after), TunnelStatus::connected);
  EXPECT_EQ(daemon->requests("status").size(), 3u);
}

// In these cases a refresh returns true when the availability map changed, so false stands both
// for an unchanged list and for a failed request; lastProtocolsError names the failure.
TEST_F(LinuxDaemonEngineTest, ProtocolListDecidesWhetherThePremiumProtocolRuns) {
  EXPECT_FALSE(LinuxDaemonVPNProtocol::daemonOffers());
  EXPECT_FALSE(LinuxDaemonVPNProtocol::protocolsChecked());
  daemon->on("protocols.list",
             DaemonAnswer::ok(json::array({{{"name", "  QUELVO-KESTRIX "}, {"available", "true"}},
                                           {{"name", "WireGuard"}, {"available", true}},
                                           {{"name", ""}, {"available", true}},
                                           "not an object"})));
  EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  // Names are trimmed and lowercased, and the string "true" does not count as available. The entry
  // with an empty name and the one that is no object are skipped, so four entries leave two.
  EXPECT_EQ(LinuxDaemonVPNProtocol::daemonAvailability(),
            (std::map<std::string, bool>{{"quelvo-kestrix", false}, {"wireguard", true}}));
  EXPECT_FALSE(LinuxDaemonVPNProtocol::daemonOffers());
  EXPECT_EQ(VPNProtocolFactory::createByType(T::quelvoKestrix), nullptr);
  EXPECT_FALSE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));  // unchanged

  daemon->restoreDefault("protocols.list");
  offerPremium(true);
  EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  EXPECT_TRUE(LinuxDaemonVPNProtocol::daemonOffers());
  EXPECT_NE(VPNProtocolFactory::createByType(T::quelvoKestrix), nullptr);  // no restart needed

  // A failed list keeps the last offer and remembers why.
  setenv(kDaemonSocketEnv, (daemon->socketPath() + ".gone").c_str(), 1);
  EXPECT_FALSE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  EXPECT_EQ(LinuxDaemonVPNProtocol::lastProtocolsError(), "daemon_unavailable");
  EXPECT_TRUE(LinuxDaemonVPNProtocol::daemonOffers());
  setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
  // A reply with ok false and no error code is filed as daemon_transport, unlike the missing
  // socket above. Neither failure resets protocolsChecked.
  daemon->on("protocols.list", DaemonAnswer::raw({{"ok", false}}));
  EXPECT_FALSE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  EXPECT_EQ(LinuxDaemonVPNProtocol::lastProtocolsError(), "daemon_transport");
  EXPECT_TRUE(LinuxDaemonVPNProtocol::protocolsChecked());
}

}  // namespace
}  // namespace quelvo

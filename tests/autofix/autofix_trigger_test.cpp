// The fixer's offer memory on the fake wall clock: stamps, suppressions, the server's verdict, and
// the events that name a service.
#include "features/autofix/autofix_trigger.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/unsigned_jwt.h"
#include "features/autofix/autofix_events.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// A timeout counts against the service, unlike the device-side failures listed in a later test.
const ConnectResult kTimedOut(ConnectResultReason::timeout, std::string("no handshake"));

class AutofixTriggerTest : public ::testing::Test {
 protected:
  // The clock is set first, so nothing is stamped with real time. The listener is attached after
  // the reset, so the count covers the test's own calls. The trigger's memory is static, and
  // without the resets one test's stamps would reach the next.
  void SetUp() override {
    clock.setWallClock(WallTime(std::chrono::seconds(1'800'000'000)));
    AutofixTrigger::resetForTest();
    revisions = 0;
    listener = AutofixTrigger::revision().addListener([this] { ++revisions; });
  }
  void TearDown() override { AutofixTrigger::resetForTest(); }

  void fail(const std::string& id = "7") { AutofixTrigger::recordConnect("quelvo", kTimedOut, id); }
  size_t stamps(const std::string& id = "7") { return AutofixTrigger::of(id).failureStamps.size(); }
  static ActiveService service(std::string id, std::optional<ConnectionHealth> health = {}) {
    ActiveService s = ActiveService::fromJson(nlohmann::json{{"id", id}});
    s.connectionHealth = std::move(health);
    return s;
  }
  static ConnectionHealth health(ConnectionHealthReason reason, std::optional<WallTime> failedAt) {
    ConnectionHealth h;
    h.needsFix = true;
    h.reason = reason;
    h.lastFailureAt = failedAt;
    return h;
  }

  // Members are destroyed in reverse order: the subscription goes first, while the counter its
  // callback writes to and the fake clock still exist.
  ScopedFakeScheduler clock;
  int revisions = 0;
  Subscription listener;
};

TEST_F(AutofixTriggerTest, StampsAreTwentySecondsApartAndAgeOutAfterTenMinutes) {
  // The stamps fall at 0 and 25 seconds. The failure at 15 is too close to the newest stamp and
  // adds none, yet it still notifies, hence three revisions. Two stamps are needed before there is
  // a local reason.
  fail();
  EXPECT_EQ(stamps(), 1u);
  clock.advance(15s);
  fail();
  EXPECT_EQ(stamps(), 1u) << "15 s after the newest";
  EXPECT_FALSE(AutofixTrigger::of("7").localReason());
  clock.advance(10s);
  fail();
  EXPECT_EQ(stamps(), 2u);
  EXPECT_EQ(AutofixTrigger::of("7").localReason(), AutofixTriggerReason::connectFailed);
  EXPECT_EQ(revisions, 3);

  fail("8");
  // 601 seconds is just past the ten-minute limit, so the first stamp drops out as the second goes
  // in, and a single stamp gives no reason.
  clock.advance(601s);
  fail("8");
  EXPECT_EQ(stamps("8"), 1u) << "the first aged out";
  EXPECT_FALSE(AutofixTrigger::of("8").localReason());
}

TEST_F(AutofixTriggerTest, FailuresThatSayNothingOfTheService) {
  struct Case {
    ConnectResult result;
    bool setsProtocol;
  };
  // Refused permissions and a superseded connect leave no trace. Trouble with the computer's own
  // DNS does record which protocol was tried, but adds neither a stamp nor an outcome, since the
  // service is not at fault.
  const std::vector<Case> cases = {
      {ConnectResult(ConnectResultReason::platformRejected, std::string("VPN_PERMISSION_DENIED")),
       false},
      {ConnectResult(ConnectResultReason::unknown,
                     std::string("SYSTEM_EXTENSION_APPROVAL_REQUIRED")),
       false},
      {ConnectResult::superseded(), false},
      {ConnectResult(ConnectResultReason::unknown,
                     std::string("writing /etc/resolv.conf: Read-only file system")),
       true},
      {ConnectResult(ConnectResultReason::unknown,
                     std::string("This computer's DNS could not be switched to the tunnel")),
       true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case has its own id, so a protocol remembered by one cannot satisfy the check of
    // another.
    const std::string id = "s" + std::to_string(i);
    AutofixTrigger::recordConnect("quelvo-kestrix", cases[i].result, id);
    EXPECT_EQ(AutofixTrigger::instance().lastProtocolFor(id).has_value(), cases[i].setsProtocol)
        << i;
    if (cases[i].setsProtocol) {
      EXPECT_EQ(stamps(id), 0u) << i;
      EXPECT_TRUE(AutofixTrigger::of(id).outcomes.empty()) << i;
    }
  }
  EXPECT_EQ(revisions, 0) << "nothing notified";
}

TEST_F(AutofixTriggerTest, OfflineSuppressesFailuresButNotSuccesses) {
  fail();
  AutofixTrigger::markOffline();
  // The 30 seconds exceed the 20-second spacing, so it is the offline mark that drops this
  // failure. At 91 seconds the 90-second suppression is over and the stuck connect counts.
  clock.advance(30s);
  fail();
  AutofixTrigger::recordStuck("quelvo", "7");
  EXPECT_EQ(stamps(), 1u);
  AutofixTrigger::recordConnect("quelvo", ConnectResult::success(), "7");
  EXPECT_EQ(stamps(), 0u) << "a success still clears";
  clock.advance(61s);
  AutofixTrigger::recordStuck("quelvo", "7");
  EXPECT_EQ(stamps(), 1u) << "90 s later stuck connects count again";
  EXPECT_EQ(AutofixTrigger::of("7").outcomes.at("quelvo").reason, "stuck");
}

TEST_F(AutofixTriggerTest, FreeIdsShareOneRecordAndFreshServicesOfferNothing) {
  fail("free:abc");
  clock.advance(20s);
  fail("free:def");
  // An id not used before reads both stamps, because ids starting with free: lead to the same
  // record.
  EXPECT_EQ(stamps("free:saved"), 2u);

  const auto asks = service("9", health(ConnectionHealthReason::connectFailed, std::nullopt));
  EXPECT_EQ(AutofixTrigger::reasonFor(asks), AutofixTriggerReason::server);
  AutofixTrigger::markFresh("9");
  EXPECT_FALSE(AutofixTrigger::reasonFor(asks));
  // The fresh mark holds back even the server's verdict; at 241 seconds it has run out and the
  // same health offers the fix again.
  clock.advance(241s);
  EXPECT_EQ(AutofixTrigger::reasonFor(asks), AutofixTriggerReason::server);
}

TEST_F(AutofixTriggerTest, TheServersVerdictNeedsLocalEvidenceUnlessConnectsFailed) {
  const WallTime t0 = clock.wallNow();
  // A dead tunnel the server saw, but nothing local since the last disconnect.
  EXPECT_FALSE(
      AutofixTrigger::reasonFor(service("1", health(ConnectionHealthReason::tunnelDead, t0))));
  EXPECT_EQ(revisions, 0);
  EXPECT_FALSE(AutofixTrigger::instance().lastProtocolFor("1")) << "no record was made";
  // The connect opens a session, and the traffic failure within it is the local evidence that
  // backs the server's dead-tunnel verdict. The disconnect below ends the session and its
  // evidence, so the same verdict offers nothing.
  AutofixTrigger::recordConnect("quelvo", ConnectResult::success(), "1");
  clock.advance(5s);
  AutofixTrigger::recordTraffic(false, "quelvo", "1");
  const auto deadAt = clock.wallNow();
  EXPECT_EQ(
      AutofixTrigger::reasonFor(service("1", health(ConnectionHealthReason::tunnelDead, deadAt))),
      AutofixTriggerReason::server);
  AutofixTrigger::recordDisconnected(std::string("1"));
  EXPECT_FALSE(
      AutofixTrigger::reasonFor(service("1", health(ConnectionHealthReason::tunnelDead, deadAt))))
      << "the dead tunnel was of the session that ended";

  // A successful connect after the server's failure time suppresses its offer.
  AutofixTrigger::recordConnect("quelvo", ConnectResult::success(), "2");
  EXPECT_FALSE(AutofixTrigger::reasonFor(
      service("2", health(ConnectionHealthReason::connectFailed, t0 - 60s))));

  // After a dismissal only a later failure offers again.
  const auto asks = service("3", health(ConnectionHealthReason::connectFailed, t0));
  EXPECT_EQ(AutofixTrigger::reasonFor(asks), AutofixTriggerReason::server);
  // The one-second steps keep the times distinct: failure at t, dismissal at t + 1, new failure at
  // t + 2. Equal times would leave it open which came last.
  clock.advance(1s);
  AutofixTrigger::dismiss("3");
  EXPECT_FALSE(AutofixTrigger::reasonFor(asks));
  clock.advance(1s);
  EXPECT_EQ(AutofixTrigger::reasonFor(
                service("3", health(ConnectionHealthReason::connectFailed, clock.wallNow()))),
            AutofixTriggerReason::server);
}

TEST_F(AutofixTriggerTest, AGiveUpMarksTheTunnelDeadUntilTrafficReturns) {
  AutofixTrigger::recordGaveUp("quelvo-kestrix", "5");
  // The record is held by reference, so the checks after the traffic call see the updated entry
  // without another lookup.
  auto& record = AutofixTrigger::of("5");
  EXPECT_EQ(record.localReason(), AutofixTriggerReason::tunnelDead);
  EXPECT_TRUE(record.deadInSession());
  EXPECT_EQ(record.lastProtocol(), "quelvo-kestrix");
  // The outcome says connected but without traffic, since a give-up follows a tunnel that did come
  // up. The comparison is on text, so the order of the fields counts, and the fake clock makes the
  // time predictable.
  EXPECT_EQ(record.outcomes.at("quelvo-kestrix").toJson().dump(),
            R"({"protocol":"quelvo-kestrix","connected":true,"traffic":false,)"
            R"("reason":"tunnel_dead","at":")" +
                isoUtc(clock.wallNow()) + R"("})");
  clock.advance(3s);
  AutofixTrigger::recordTraffic(true, "quelvo-kestrix", "5");
  EXPECT_FALSE(record.localReason());
  EXPECT_FALSE(record.deadInSession());
  EXPECT_EQ(record.outcomes.at("quelvo-kestrix").toJson().dump().find("reason"), std::string::npos);
}

TEST_F(AutofixTriggerTest, ProtocolsAreNewestFirstAndDetailsAreCut) {
  AutofixTrigger::recordConnect(
      "wireguard", ConnectResult(ConnectResultReason::invalidConfig, std::string(400, 'x')), "4");
  // The second gives the two outcomes different times; without it, newest first would be a tie.
  clock.advance(1s);
  AutofixTrigger::recordConnect("quelvo", ConnectResult::success(), "4");
  const auto list = AutofixTrigger::of("4").protocols();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].protocol, "quelvo");
  EXPECT_EQ(list[1].reason, "invalidConfig");
  EXPECT_EQ(list[1].detail.size(), kAutofixDetailChars);
}

// The limit is 300 characters. 400 two-byte letters shrink to 600 bytes, and exactly 300 of them
// stay whole. In the last case 299 x plus one letter is 300 characters in 301 bytes, where a cut
// at 300 bytes would split the letter.
TEST_F(AutofixTriggerTest, ADetailIsCutByCharactersNotBytes) {
  std::string cyrillic;
  for (int i = 0; i < 400; ++i) cyrillic += "\u0436";  // two bytes each
  const struct {
    std::string message;
    std::string detail;
  } cases[] = {
      {cyrillic, cyrillic.substr(0, 600)},
      {cyrillic.substr(0, 600), cyrillic.substr(0, 600)},
      {std::string(299, 'x') + "\u0436\u0436", std::string(299, 'x') + "\u0436"},
  };
  for (const auto& c : cases) {
    // The id and protocol are the same in each case, so each outcome replaces the one before it.
    AutofixTrigger::recordConnect(
        "wireguard", ConnectResult(ConnectResultReason::invalidConfig, c.message), "6");
    EXPECT_EQ(AutofixTrigger::of("6").outcomes.at("wireguard").detail, c.detail)
        << c.message.size();
  }
}

class AutofixEventsTest : public AutofixTriggerTest {
 protected:
  // The token is set after MyAPI is reset, or the reset would sign the account out again. The
  // recorder captures this, so TearDown clears it before the fixture goes away.
  void SetUp() override {
    AutofixTriggerTest::SetUp();
    MyAPI::resetForTest();
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "alice", .sid = "s1"}));
    AutofixEvents::resetForTest();
    AutofixEvents::recorder() = [this](std::string name, TelemetryProps props) {
      sent.push_back(name + " " + props.dump());
    };
  }
  void TearDown() override {
    AutofixEvents::recorder() = nullptr;
    MyAPI::resetForTest();
    AutofixTriggerTest::TearDown();
  }
  std::vector<std::string> sent;
};

TEST_F(AutofixEventsTest, EventsNameTheServiceAndBelongToTheirAccount) {
  // A kind given in the properties wins over the one in the context, so mine stays and change_ip
  // is not written. The kind none adds no field at all.
  AutofixEvents::send("autofix_opened", {{"entry", "card"}, {"kind", "mine"}}, "12",
                      {.fixId = "f1", .kind = AutofixKind::changeIp});
  AutofixEvents::send("autofix_opened", {}, "12", {.kind = AutofixKind::none});
  // This call and the two after it are dropped: no service, another account revision, another
  // owner. That leaves two of the five.
  AutofixEvents::send("autofix_opened", {}, "");
  AutofixEvents::send("autofix_opened", {}, "12",
                      {.accountRevision = MyAPI::accountRevision().value() + 1});
  AutofixEvents::send("autofix_opened", {}, "12", {.accountOwner = "bob"});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0],
            R"(autofix_opened {"service_id":"12","fix_id":"f1","kind":"mine","entry":"card"})");
  EXPECT_EQ(sent[1], R"(autofix_opened {"service_id":"12"})");
}

// The memory is keyed by account revision and service, not by reason: the second call for 12 is
// silent although its reason differs. Raising the revision lets the same service be reported
// again.
TEST_F(AutofixEventsTest, TheCardIsReportedOncePerRevisionAndService) {
  AutofixEvents::cardShownOnce("12", true);
  AutofixEvents::cardShownOnce("12", false);
  AutofixEvents::cardShownOnce("13", false);
  MyAPI::_raiseAccountRevision();
  AutofixEvents::cardShownOnce("12", false);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"(autofix_card_shown {"service_id":"12","reason":"server"})",
                      R"(autofix_card_shown {"service_id":"13","reason":"local"})",
                      R"(autofix_card_shown {"service_id":"12","reason":"local"})"}));
}

}  // namespace
}  // namespace quelvo

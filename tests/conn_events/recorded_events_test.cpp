// Connection events recorded through the real telemetry pipeline, delivered to the fake backend.
#include <stdexcept>

#include "services/my_api/app_error_metadata.h"
#include "services/my_vpn/connection_failure_memory.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "telemetry/telemetry_fixture.h"

namespace quelvo::testing {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using R = ConnectResultReason;

// Records connection events through the telemetry pipeline and checks the JSON that reaches the
// fake backend. A test awaits one or more ConnectionEvents calls, then sent() or sentNamed() moves
// the clock on and hands back what arrived, in order. The open session, the remembered failure and
// the journal reader are static state shared by the recorders, so SetUp resets them before signing
// in. Tests that need a session open one with a successful attempt() first.
class RecordedEventsTest : public TelemetryTest {
 protected:
  // The static state is cleared before the sign-in, so nothing from an earlier test is tied to
  // this account. The "42" has to match the account id that attempt() passes.
  void SetUp() override {
    TelemetryTest::SetUp();
    ConnectionEvents::resetForTest();
    VpnNeighbours::resetForTest();
    ConnectionFailureMemory::resetForTesting();
    KestrixAttemptFacts::resetForTest();
    signIn("42");
  }
  // Runs in the reverse order of SetUp: the recorders drop their state, including a reader set by
  // the test, while the base fixture still stands.
  void TearDown() override {
    ConnectionEvents::resetForTest();
    VpnNeighbours::resetForTest();
    ConnectionFailureMemory::resetForTesting();
    TelemetryTest::TearDown();
  }

  // Every event delivered so far (waits for the pass that carries the first).
  std::vector<Json> sent() {
    // Timed delivery depends on the fake clock, so it has to be moved by hand. The check after it
    // expects at least one event, which is why a test that expects none of its own records a
    // marker first.
    clock.advance(3s);
    EXPECT_TRUE(delivered(1));
    settle();
    std::vector<Json> out;
    for (const auto& e : receivedEvents()) out.push_back(e);
    return out;
  }
  // Goes through sent(), so each call also moves the clock three seconds and adds that method's
  // delivery check.
  std::vector<Json> sentNamed(const std::string& name) {
    std::vector<Json> out;
    for (const auto& e : sent()) {
      // The event is const, and nlohmann's const operator[] requires the key to exist; the tests
      // use contains() wherever a key may be absent.
      if (e["name"] == name) out.push_back(e);
    }
    return out;
  }

  // Builds a start on port 443 for the signed-in account, with both callbacks agreeing. Success is
  // derived from the reason, so the two cannot disagree: R::timeout passes false, R::success
  // passes true.
  Task<void> attempt(std::string protocol, R reason, std::optional<std::string> detail,
                     std::optional<std::string> serviceId = "7") {
    return ConnectionEvents::connectAttempt(
        MyAPI::captureAccountRequestScope(), "attempt-1", "42", std::move(detail),
        [] { return true; }, [] { return true; }, 443, std::move(protocol), reason,
        std::move(serviceId), clock.wallNow(), reason == R::success);
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it covers both.
  TestModeSwitch::Force events{ConnectionEvents::enabled, true};
};

// The detail mixes a secret, two markers and 300 filler characters. The android marker stands
// behind the filler, far past the 160 that may be sent, so a reader given only the first 160
// characters would miss start_failure.
TEST_F(RecordedEventsTest, AFailedStartCarriesAScrubbedCappedDetailAndPremiumFacts) {
  const std::string key = "aB3dE5gH7jK9mN1pQ2rS4tU6vW8xY0zAbC2dE4fG6h=";  // 44 characters
  const std::string detail = "KESTRIX_START_TIMEOUT: profile line PrivateKey = " + key +
                             " ssh_cut: silent " + std::string(300, 'z') + " [android:no_network]";
  await(attempt("quelvo-kestrix", R::timeout, detail));
  const auto events = sentNamed("connect_failed");
  ASSERT_EQ(events.size(), 1u);
  const auto& props = events[0]["props"];
  const std::string sentDetail = props["detail"];
  // Two checks belong together here: the secret is gone, and its label survives with a
  // placeholder, so the text was scrubbed and not merely cut short.
  EXPECT_EQ(sentDetail.find(key), std::string::npos);
  EXPECT_NE(sentDetail.find("PrivateKey = <redacted>"), std::string::npos);
  EXPECT_LE(sentDetail.size(), 160u);
  EXPECT_EQ(props["error_code"], "start_timeout");
  EXPECT_EQ(props["ssh_silent_cut"], "silent");
  EXPECT_EQ(props["start_failure"], "no_network");
  // The port choice travels as a string and the port as a number. JSON equality does not convert
  // between them, so a port sent as "443" would fail the next check.
  EXPECT_EQ(props["port_choice"], "22");
  EXPECT_EQ(props["port"], 443);
  EXPECT_EQ(props["network"], "unknown");
  // A timeout leaves a remembered failure, whereas the superseded attempt further down must leave
  // none.
  EXPECT_TRUE(ConnectionFailureMemory::lastFailure().has_value());
}

TEST_F(RecordedEventsTest, EmptyTextsAreDroppedAndFalseIsKept) {
  // Calls the low-level sender directly, so the filter is tested apart from any recorder's own
  // choice of fields.
  await(ConnectionEvents::_send("probe", {{"empty", ""}, {"none", nullptr}, {"no", false}}));
  await(ConnectionEvents::connectStuck("wireguard", std::nullopt, false, "7", 30));
  const auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0]["props"].contains("empty"));
  EXPECT_FALSE(events[0]["props"].contains("none"));
  // Guards against a filter that drops everything falsy. A null would not pass either, since JSON
  // null is not equal to false.
  EXPECT_EQ(events[0]["props"]["no"], false);
  EXPECT_EQ(events[1]["props"]["retried"], false);
  EXPECT_FALSE(events[1]["props"].contains("reconnecting_sec"));
}

// The disconnect passes another protocol and service on purpose. The event must carry "wireguard"
// and "7" from the session that the start opened, not "ignored" and "9".
TEST_F(RecordedEventsTest, ASuccessfulStartOpensTheSessionItsDisconnectCloses) {
  await(attempt("wireguard", R::success, std::nullopt));
  EXPECT_TRUE(ConnectionEvents::sessionOpen());
  EXPECT_EQ(ConnectionEvents::sessionServiceId(), "7");
  clock.jumpWallClock(95s);  // wall time only: queued events stay put
  await(ConnectionEvents::disconnected("ignored", "9", DisconnectSource::user, true));
  EXPECT_FALSE(ConnectionEvents::sessionOpen());
  const auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["name"], "connected");
  EXPECT_FALSE(events[0]["props"].contains("detail"));
  const auto& props = events[1]["props"];
  EXPECT_EQ(events[1]["name"], "disconnected");
  EXPECT_EQ(props["service_id"], "7");
  EXPECT_EQ(props["protocol"], "wireguard");
  EXPECT_EQ(props["source"], "user");
  EXPECT_EQ(props["split"], true);
  // Session length follows wall time, so the 95 second jump is the lower bound; the check leaves
  // room for extra time.
  EXPECT_GE(props["session_sec"].get<int64_t>(), 95);
}

// No start succeeded, so no session is open. The first call is reported; the second names the same
// tunnel with another source, the third has no service id, and neither adds an event.
TEST_F(RecordedEventsTest, ASessionlessDisconnectIsReportedOnceAndOnlyWithSomethingToSay) {
  await(ConnectionEvents::disconnected("wireguard", "7", DisconnectSource::system, false));
  await(ConnectionEvents::disconnected("wireguard", "7", DisconnectSource::app, false));
  await(ConnectionEvents::disconnected("wireguard", std::nullopt, DisconnectSource::app, false));
  const auto events = sent();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["props"]["source"], "system");
  EXPECT_FALSE(events[0]["props"].contains("session_sec"));
  // A false split is left out here, while the stuck event above keeps its false retried flag.
  EXPECT_FALSE(events[0]["props"].contains("split"));
}

TEST_F(RecordedEventsTest, ASupersededFailureIsReportedWithoutAFailureTimeOrJournal) {
  int journalReads = 0;
  // This lambda is a coroutine, so its capture lives in the closure and not in the coroutine
  // frame. The stored reader must outlive the tasks it returns, and the counter must outlive the
  // reader's last call.
  ConnectionEvents::setJournalReader([&journalReads]() -> Task<std::vector<std::string>> {
    ++journalReads;
    co_return std::vector<std::string>{"stopping: late"};
  });
  await(attempt("quelvo-kestrix", R::superseded, std::nullopt));
  EXPECT_EQ(sentNamed("connect_failed").size(), 1u);
  EXPECT_FALSE(ConnectionFailureMemory::lastFailure().has_value());
  // Checked after sentNamed() has moved the clock, so a journal read that started late would be
  // counted too.
  EXPECT_EQ(journalReads, 0);
}

// One attempt yields two events, the permission event first. The journal loses its whole
// "token=abc" line, unlike a detail text, where only the value is replaced.
TEST_F(RecordedEventsTest, APremiumFailureCarriesTheJournalSinceItsStart) {
  ConnectionEvents::setJournalReader([]() -> Task<std::vector<std::string>> {
    co_return std::vector<std::string>{"carrier retry", "token=abc"};
  });
  await(attempt("quelvo-kestrix", R::unknown, "VPN_PERMISSION_DENIED by user"));
  const auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["name"], "vpn_permission_denied");
  EXPECT_EQ(events[0]["props"]["detail"], "VPN_PERMISSION_DENIED by user");
  EXPECT_EQ(events[1]["props"]["journal"], "carrier retry");
  // The code comes from the detail text, because the reason passed in is only R::unknown.
  EXPECT_EQ(events[1]["props"]["error_code"], "vpn_permission_denied");
}

TEST_F(RecordedEventsTest, AStartThatIsNoLongerCurrentRecordsNothing) {
  // The first callback answers false, which alone must stop a successful start from being recorded
  // or opening a session.
  auto task = ConnectionEvents::connectAttempt(
      MyAPI::captureAccountRequestScope(), "a", "42", std::nullopt, [] { return false; },
      [] { return true; }, 0, "wireguard", R::success, "7", clock.wallNow(), true);
  await(task);
  signOut();  // the account changed before the next one was reported
  // Here both callbacks agree, but the scope was built by hand for an account that has signed out.
  auto stale = ConnectionEvents::connectAttempt(
      AccountRequestScope(0, "42", "old", 0), "b", "42", std::nullopt, [] { return true; },
      [] { return true; }, 0, "wireguard", R::success, "7", clock.wallNow(), true);
  await(stale);
  EXPECT_FALSE(ConnectionEvents::sessionOpen());
  // Gives sent() something to deliver and shows that the pipeline still worked, so the silence of
  // both starts means something.
  record("marker");
  const auto events = sent();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["name"], "marker");
}

// In wall time, the reconnect at 0 s is reported, the one at 60 s falls inside the two minutes,
// and the one at 121 s is reported again. The restore at 60 s follows the unreported reconnect and
// stays silent too. The restore at 126 s gives a gap of 126 - 121 = 5.
TEST_F(RecordedEventsTest, SelfReconnectsAreReportedAtMostOnceInTwoMinutes) {
  await(ConnectionEvents::tunnelReconnecting("wireguard", "7"));
  clock.jumpWallClock(60s);
  await(ConnectionEvents::tunnelReconnecting("wireguard", "7"));
  await(ConnectionEvents::tunnelRestored("wireguard", "7"));
  clock.jumpWallClock(61s);
  await(ConnectionEvents::tunnelReconnecting("wireguard", "7"));
  clock.jumpWallClock(5s);
  await(ConnectionEvents::tunnelRestored("wireguard", "7"));
  const auto events = sent();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["name"], "tunnel_reconnecting");
  EXPECT_EQ(events[1]["name"], "tunnel_reconnecting");
  EXPECT_EQ(events[2]["name"], "tunnel_restored");
  EXPECT_EQ(events[2]["props"]["gap_sec"], 5);
}

TEST_F(RecordedEventsTest, RepeatedAppErrorsCountTheirOccurrences) {
  const std::string stack = "frame 1\nframe 2";
  for (int i = 0; i < 3; ++i) {
    await(ConnectionEvents::appError("boom for jane@example.com", "startup", "unknown", stack));
    // Separates the occurrences in time; without it last_seen_at could be equal in the first and
    // third events.
    clock.jumpWallClock(1s);
  }
  const auto events = sentNamed("app_error");
  ASSERT_EQ(events.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& props = events[i]["props"];
    EXPECT_EQ(props["error"], "boom for <email>");
    EXPECT_EQ(props["occurrence_index"], i + 1);
    EXPECT_EQ(props["repeated"], i > 0);
    EXPECT_EQ(props["first_seen_at"], events[0]["props"]["first_seen_at"]);
    // The stack goes out with the first occurrence alone, while the later ones carry just the
    // count and the times.
    EXPECT_EQ(props.contains("stack"), i == 0);
  }
  EXPECT_NE(events[2]["props"]["last_seen_at"], events[0]["props"]["last_seen_at"]);
}

Task<void> failLater() {
  // Suspends before throwing, so the error surfaces while the scheduler runs the task and not
  // inside the spawn call.
  co_await sleep(1s);
  throw std::runtime_error("late failure");
}

// A task whose owner went ends with a broken promise, which is no application error.
Task<void> cancelledLater() {
  co_await sleep(1s);
  throw BrokenPromise();
}

TEST_F(RecordedEventsTest, UncaughtErrorsReportOnceEvenWhenTheHooksAreInstalledTwice) {
  ConnectionEvents::installErrorHooks();
  ConnectionEvents::installErrorHooks();
  spawn(failLater(), "test");
  spawn(cancelledLater(), "test");
  // Wakes both sleeping tasks in one step. One event must come of it: the broken promise is
  // ignored, and the second hook installation must not double the report.
  clock.advance(1s);
  const auto events = sentNamed("app_error");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["props"]["where"], "gtk");
  EXPECT_EQ(events[0]["props"]["code"], "gtk_error");
  EXPECT_EQ(events[0]["props"]["error"], "runtime_error: late failure");
}

TEST_F(RecordedEventsTest, ProtocolSwitchesToTheSameProtocolAreNotReported) {
  await(ConnectionEvents::protocolSwitched("user", "wireguard", "7", "wireguard"));
  // The second argument is the protocol being left and the last is the new one, as the from and
  // protocol checks below confirm.
  await(ConnectionEvents::protocolSwitched("autofix", "wireguard", "7", "quelvo-kestrix"));
  await(ConnectionEvents::splitConnectFailed("bad rule token=abc", "invalid_rules", 3));
  const auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["props"]["protocol"], "quelvo-kestrix");
  EXPECT_EQ(events[0]["props"]["from"], "wireguard");
  EXPECT_EQ(events[1]["props"]["detail"], "bad rule token=<redacted>");
  EXPECT_EQ(events[1]["props"]["rules"], 3);
}

TEST_F(RecordedEventsTest, ACheckShowsTheExitAddressOnlyForAClosedTunnel) {
  ConnectionCheckResult clean;
  clean.serviceId = "7";
  clean.protocol = "wireguard";
  clean.verdict = "healthy";
  clean.advice = "none";
  clean.tunnel = CheckStep::passed;
  // A failed DNS step does not hide the exit address: it is still expected in the first event.
  clean.dns = CheckStep::failed;
  clean.exitIp = "203.0.113.9";
  clean.leak = CheckLeak::none;
  // Copied once every shared field is set, so both results hold the same exit address and differ
  // just in the leak, its reason and the adapter.
  ConnectionCheckResult leaking = clean;
  leaking.leak = CheckLeak::detected;
  leaking.leakReason = "dns";
  leaking.adapter = TunnelAdapterState::noDns;
  await(ConnectionEvents::connectionCheckCompleted(clean, "wifi"));
  await(ConnectionEvents::connectionCheckCompleted(leaking, "wifi"));
  const auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  const auto& ok = events[0]["props"];
  EXPECT_EQ(ok["exit_ip"], "203.0.113.9");
  EXPECT_EQ(ok["leak"], false);
  EXPECT_EQ(ok["tunnel"], "ok");
  EXPECT_EQ(ok["dns"], "fail");
  // The egress step was never set, and its default is sent as "skip". The unset DNS scope and
  // adapter are left out altogether.
  EXPECT_EQ(ok["egress"], "skip");
  EXPECT_FALSE(ok.contains("dns_scope"));
  EXPECT_FALSE(ok.contains("adapter"));
  const auto& leak = events[1]["props"];
  EXPECT_FALSE(leak.contains("exit_ip"));
  EXPECT_EQ(leak["leak"], true);
  EXPECT_EQ(leak["leak_reason"], "dns");
  EXPECT_EQ(leak["adapter"], "noDns");
  EXPECT_EQ(leak["network"], "wifi");
}

}  // namespace
}  // namespace quelvo::testing

// The server settings page and its restart: the start against the fake backend, the wait on the
// fake clock, the cooldown, leaving and reopening the page during a restart.
#include <gtest/gtest.h>

#include "server_settings_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// The `{id}` pattern is for scripting answers. Recorded requests are looked up by their real path,
// such as "/services/7/restart".
constexpr const char* kPath = "/services/{id}/restart";

// The elapsed seconds matter when a page adopts a restart it did not start: running(5) is shown as
// in progress, running(200) as slow.
json running(int elapsed) { return json{{"state", "in_progress"}, {"elapsed_seconds", elapsed}}; }

// Lives outside the fixture, so it would carry over from one test to the next; the
// ServerRestartTest constructor sets it back to zero.
int noStatusCalls = 0;
// A status call that brings no answer. It never suspends, so a test can advance the clock through
// many polls without waiting for a round trip between them.
Task<std::optional<RestartStatus>> noStatus(std::string) {
  ++noStatusCalls;
  co_return std::nullopt;
}

// Reset by the ServerRestartTest constructor, like noStatusCalls. A rise means that an answer has
// arrived, not just that a request went out, and poll() relies on that.
int statusAnswers = 0;
// The real status call, counted once its answer is in.
Task<std::optional<RestartStatus>> countedStatus(std::string id) {
  Task<std::optional<RestartStatus>> asking = countedRestartStatus(std::move(id));
  std::optional<RestartStatus> status = co_await asking;
  // Must stay after the await. Counted earlier, poll() would return while the request is still in
  // flight, and the test would read the page before the answer reached it.
  ++statusAnswers;
  co_return status;
}

class ServerRestartTest : public ServerSettingsTest {
 protected:
  // The status call is replaced before any page is opened, because opening a page already asks for
  // the status once. That first answer is therefore counted too.
  ServerRestartTest() {
    noStatusCalls = 0;
    statusAnswers = 0;
    serverSettingsSeams().getRestartStatus.replace(countedStatus);
  }
  // Confirms a restart on the open page and waits for the start's answer (and the check after an
  // unavailable one).
  void confirmRestart() {
    // Taken before the taps. In a test that restarts several times, the two counters are already
    // equal from the round before, so equality alone would end the wait at once.
    const int asked = restartCallsAsked;
    tester.tap(Key("restart-vpn-button"));
    settle();
    tester.tap(Key("restart-vpn-confirm"));
    settle();
    // Needs a new call and none still open: starting from 2 asked and 2 answered, 3 and 2 keeps
    // waiting and 3 and 3 passes. A failed ASSERT leaves only this helper; the test body goes on.
    ASSERT_TRUE(until(
        [&] { return restartCallsAsked > asked && restartCallsAnswered == restartCallsAsked; }));
    tester.pump();
  }
  // Counts since the last clearRequests(), and includes the check a page makes when it opens.
  // Tests therefore compare with a count taken after openPage() rather than with zero.
  size_t gets() { return backend->requests("GET", "/services/7/restart").size(); }
  // One poll: 3 s on the fake clock, then the status request's real round trip.
  void poll() {
    // Read before the clock moves, so that the answer to this very poll is what raises the count.
    const int before = statusAnswers;
    clock.advance(kRestartPollInterval);
    ASSERT_TRUE(until([&] { return statusAnswers > before; }));
    tester.pump();
  }
  // Empty while the line is not shown, so a comparison with an expected text simply stays false
  // inside until() as long as the line is missing.
  std::string status() { return shows("restart-vpn-status") ? textOf("restart-vpn-status") : ""; }
};

TEST_F(ServerSettingsTest, AFreeServiceShowsOnlyTheFreeTariffPage) {
  // Static, so the lambda below can write to it without a capture.
  static std::string placement;
  serverSettingsSeams().freeVpnPage.replace([](const std::string& p) {
    placement = p;
    return SizedBox({.key = Key("free-tariff"), .width = 10, .height = 10});
  });
  openPage(serverService("free:1", [](auto& f) {
    f.serviceTier = ConsumerVpnTier::free;
    f.vpnTier = "free";
  }));
  EXPECT_TRUE(shows("free-tariff"));
  EXPECT_EQ(placement, "server_settings");
  EXPECT_FALSE(shows("server-settings-page"));
  // The free tariff page takes the place of the whole settings page, so the screen view that the
  // settings page records must not appear either.
  EXPECT_TRUE(propsOf("screen_view").empty());
}

TEST_F(ServerSettingsTest, AnOwnServiceShowsItsPlaceAddressesAndRenewalAndRecordsOneScreenView) {
  openPage(serverService("7"));
  EXPECT_TRUE(shows("server-settings-place"));
  EXPECT_TRUE(tester.exists(byText("Norway · Oslo")));
  EXPECT_EQ(textOf("server-settings-service-id"), "#7");
  EXPECT_EQ(textOf("server-settings-ipv4"), "10.1.2.3");
  // Only the label is looked for here; which date stands beside it is the subject of the next
  // test.
  EXPECT_NE(textOf("server-settings-status").find(tr("expire_date")), std::string::npos);
  EXPECT_TRUE(shows("restart-vpn-button"));
  EXPECT_TRUE(buttonEnabled("restart-vpn-button"));
  EXPECT_FALSE(shows("restart-vpn-status"));
  EXPECT_EQ(propsOf("screen_view", {"screen"}),
            (std::vector<json>{{{"screen", "server_settings"}}}));
  tester.tap(Key("server-settings-back"));
  settle();
  ASSERT_TRUE(pageResult.done());
  // Leaving without a change still returns a ServiceSettingsResult, holding monostate. The
  // any_cast throws if the page returns any other type, or nothing.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      std::any_cast<ServiceSettingsResult>(pageResult.get())));
}

// The two dates lie in different years, so the year alone shows which field was read, whatever the
// date format of the current language.
TEST_F(ServerSettingsTest, TheStatusReadsThePaidUntilDateTheHomeScreenReads) {
  openPage(serverService("7", [](ActiveServiceFields& f) {
    f.paidUntil = "2026-12-31T00:00:00Z";
    f.dateRenews = "2027-06-30T00:00:00Z";
  }));
  const std::string status = textOf("server-settings-status");
  EXPECT_NE(status.find("2026"), std::string::npos) << status;
  EXPECT_EQ(status.find("2027"), std::string::npos) << status;
}

TEST_F(ServerSettingsTest, OnlyAPureGuestsPageRefreshesTheIncomingSpeedLimits) {
  static int refreshes = 0;
  // The initializer of a static runs only once per process, so this line keeps the count right
  // when the test is repeated in the same run.
  refreshes = 0;
  serverSettingsSeams().refreshIncomingSpeedLimits.replace([] { ++refreshes; });
  openPage(serverService("10", [](auto& f) {
    f.access = "corporate";
    f.corporateOrganizationId = "org-1";
  }));
  // The company page goes first: the count has to be 0 here and 1 after the guest's page, which
  // ties the one refresh to the guest.
  EXPECT_EQ(refreshes, 0);
  openPage(serverService("9", [](auto& f) { f.access = "guest"; }));
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(shows("restart-vpn-button"));
  // Asked without a method, so this also rules out the status check that an own service's page
  // makes on opening.
  EXPECT_TRUE(backend->requests("/services/9/restart").empty());
}

TEST_F(ServerSettingsTest, AnExternalServiceShowsItsAddressAsTitleAndNoRestart) {
  openPage(serverService("11", [](auto& f) {
    f.access = "external";
    f.billingMode = "external_justhost";
  }));
  // The address is found under "ipv4", the title's key, and not under "server-settings-ipv4", the
  // key of the row an own service has.
  EXPECT_EQ(textOf("ipv4"), "10.1.2.3");
  EXPECT_EQ(textOf("server-settings-status"), tr("external_server_billing"));
  EXPECT_FALSE(shows("server-settings-service-id"));
  EXPECT_FALSE(shows("restart-vpn-button"));
  EXPECT_TRUE(backend->requests("GET", "/services/11/restart").empty());
}

TEST_F(ServerRestartTest, AnAcceptedRestartPollsEveryThreeSecondsTurnsSlowAndReconnectsWhenDone) {
  backend->on("POST", kPath, FakeResponse::success({}));
  // Idle at first, so that the check on opening finds no restart to adopt and the button can be
  // tapped.
  backend->on("GET", kPath, FakeResponse::success({{"state", "idle"}}));
  openPage(serverService("7"));
  const size_t atStart = gets();  // the page's own resume check
  confirmRestart();
  EXPECT_EQ(status(), tr("restart_vpn_in_progress"));
  EXPECT_FALSE(buttonEnabled("restart-vpn-button"));
  EXPECT_EQ(textOf("restart-vpn-button"), tr("restart_vpn_button_running"));
  EXPECT_TRUE(backend->requests("POST", "/services/7/restart")[0].body.empty());

  // Changed before the first poll is due. The answer stays at 20 elapsed seconds for all the polls
  // below, so the later change to slow comes from the length of the wait and not from the reported
  // number.
  backend->on("GET", kPath, FakeResponse::success(running(20)));
  const int answered = statusAnswers;
  // 2900 ms and then 100 ms reach exactly 3 s, which pins the first poll to that moment from both
  // sides.
  clock.advance(std::chrono::milliseconds(2900));
  // No poll may go out before 3 s, however long we wait.
  drain();
  EXPECT_EQ(gets(), atStart);  // not before 3 s
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(until([&] { return statusAnswers > answered; }));
  tester.pump();
  // The poll above was the first, at 3 s. These 48 make it 49, and 49 × 3 s = 147 s, the last poll
  // before the text changes.
  for (int i = 1; i < 49; ++i) poll();  // 147 s
  EXPECT_EQ(status(), tr("restart_vpn_in_progress"));
  poll();  // 150 s
  EXPECT_EQ(status(), tr("restart_vpn_slow"));
  EXPECT_EQ(reconnects, 0);

  backend->on("GET", kPath, FakeResponse::success({{"state", "done"}}));
  poll();
  // The reconnect may come after the answer has been counted, so it is waited for before its id is
  // read.
  until([&] { return reconnects == 1; });
  EXPECT_EQ(status(), tr("restart_vpn_done"));
  EXPECT_EQ(reconnectedId, "7");
  EXPECT_TRUE(buttonEnabled("restart-vpn-button"));
  EXPECT_TRUE(restartWaits().empty());
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(ServerRestartTest, AnUnclearStartIsCheckedOnceAndARunningRestartIsFollowed) {
  // A 200 without a status field says neither that the restart was accepted nor that it was
  // refused, so the page has to ask for the status to find out.
  backend->on("POST", kPath, FakeResponse::json(200, {{"data", {}}}));
  backend->on("GET", kPath, FakeResponse::success({{"state", "idle"}}));
  openPage(serverService("7"));
  const size_t atStart = gets();
  // Switched only after the page is open. Had the check on opening seen this answer, the page
  // would have adopted the restart before anything was confirmed.
  backend->on("GET", kPath, FakeResponse::success(running(5)));
  confirmRestart();
  until([&] { return status() == tr("restart_vpn_in_progress"); });
  // The clock has not moved, so no poll can be due; the one extra request is the check after the
  // unclear start.
  EXPECT_EQ(gets(), atStart + 1);
  EXPECT_EQ(restartWaits().count("7"), 1u);
}

TEST_F(ServerRestartTest, AlreadyRunningStartsNotSlowAndFailedRebootEndsTheWait) {
  // This refusal means that a restart is already under way, so the page follows it as if its own
  // start had been accepted.
  backend->on("POST", kPath, FakeResponse::refusal(409, "busy", "vpn_restart_in_progress"));
  backend->on("GET", kPath, FakeResponse::success({{"state", "idle"}}));
  openPage(serverService("7"));
  confirmRestart();
  EXPECT_EQ(status(), tr("restart_vpn_in_progress"));
  // The error code selects the text: reboot_failed has a line of its own, while a failed state
  // without a code shows restart_vpn_failed.
  backend->on("GET", kPath,
              FakeResponse::success({{"state", "failed"}, {"error_code", "reboot_failed"}}));
  poll();
  until([&] { return status() == tr("restart_vpn_reboot_failed"); });
  EXPECT_EQ(reconnects, 0);
}

TEST_F(ServerRestartTest, SilenceEndsTheWaitAtTheDeadlineAsFailed) {
  backend->on("POST", kPath, FakeResponse::success({}));
  // Replaces the counting call from the constructor before the page opens, so the check on opening
  // lands in noStatusCalls as well. poll() cannot be used in this test, because statusAnswers no
  // longer rises.
  serverSettingsSeams().getRestartStatus.replace(noStatus);
  openPage(serverService("7"));
  confirmRestart();
  for (int i = 0; i < 139; ++i) clock.advance(kRestartPollInterval);  // 417 s
  ASSERT_TRUE(until([&] { return status() == tr("restart_vpn_slow"); }));
  EXPECT_EQ(status(), tr("restart_vpn_slow"));
  // The 140th interval reaches 420 s, the deadline. The poll due at that moment is still made,
  // which gives the 140 polls counted below.
  clock.advance(kRestartPollInterval);
  ASSERT_TRUE(until([&] { return status() == tr("restart_vpn_failed"); }));
  EXPECT_EQ(status(), tr("restart_vpn_failed"));
  EXPECT_EQ(noStatusCalls, 1 + 140);  // the page's resume check, then every poll
  EXPECT_TRUE(restartWaits().empty());
  EXPECT_EQ(reconnects, 0);
}

TEST_F(ServerRestartTest, TooSoonCountsDownWithTheButtonDisabledOrEnablesItWithoutSeconds) {
  struct Case {
    FakeResponse reply;
    // Empty when the reply names no waiting time.
    std::optional<int> seconds;
  };
  std::vector<Case> cases;
  cases.push_back({FakeResponse::json(429, {{"retry_after_seconds", 75}}), 75});
  // Zero seconds in the body is no usable waiting time, so the Retry-After header decides and the
  // countdown starts at 30.
  cases.push_back(
      {FakeResponse::json(429, {{"retry_after_seconds", 0}}).header("Retry-After", "30"), 30});
  cases.push_back({FakeResponse::json(429, json::object()), std::nullopt});
  backend->on("GET", kPath, FakeResponse::success({{"state", "idle"}}));
  for (const auto& c : cases) {
    backend->on("POST", kPath, c.reply);
    backend->clearRequests();
    openPage(serverService("7"));
    confirmRestart();
    if (!c.seconds) {
      EXPECT_EQ(status(), tr("restart_vpn_too_soon"));
      EXPECT_TRUE(buttonEnabled("restart-vpn-button"));
    } else {
      EXPECT_EQ(status(), tr("restart_vpn_too_soon_countdown",
                             {{"time", formatChangeIpCountdown(*c.seconds)}}));
      EXPECT_FALSE(buttonEnabled("restart-vpn-button"));
      // Second by second up to the last one: 74 steps for 75 seconds and 29 for 30, which leaves
      // 00:01 on the line.
      for (int i = 0; i < *c.seconds - 1; ++i) clock.advance(std::chrono::seconds(1));
      tester.pump();
      EXPECT_EQ(status(), tr("restart_vpn_too_soon_countdown", {{"time", "00:01"}}));
      // The last second removes the line and enables the button by itself, without another
      // request.
      clock.advance(std::chrono::seconds(1));
      tester.pump();
      EXPECT_FALSE(shows("restart-vpn-status"));
      EXPECT_TRUE(buttonEnabled("restart-vpn-button"));
    }
    // Each round leaves its page, so the next case starts on a newly opened one.
    tester.tap(Key("server-settings-back"));
    settle();
  }
}

TEST_F(ServerRestartTest, ReopeningDuringARestartAttachesWithoutARequestAndSeesItsEnd) {
  backend->on("POST", kPath, FakeResponse::success({}));
  backend->on("GET", kPath, FakeResponse::success({{"state", "idle"}}));
  openPage(serverService("7"));
  confirmRestart();
  backend->on("GET", kPath, FakeResponse::success(running(10)));
  tester.tap(Key("server-settings-back"));
  settle();
  // The wait is held in restartWaits() and not by the page, so polls go on at the same pace after
  // the page has closed.
  poll();  // the wait goes on without the page
  EXPECT_EQ(restartWaits().size(), 1u);

  // Has to follow the poll above, so that the list below holds only what the reopened page sends.
  backend->clearRequests();
  openPage(serverService("7"));
  EXPECT_EQ(status(), tr("restart_vpn_in_progress"));
  EXPECT_TRUE(backend->requests("/services/7/restart").empty());
  EXPECT_EQ(restartWaits().size(), 1u);
  backend->on("GET", kPath, FakeResponse::success({{"state", "failed"}}));
  poll();
  until([&] { return status() == tr("restart_vpn_failed"); });
}

TEST_F(ServerRestartTest, APageOpenedDuringALongRestartAdoptsItAsSlow) {
  // 200 s is past the 150 s at which a followed restart turns slow, so the page shows the slow
  // text at once instead of counting from zero.
  backend->on("GET", kPath, FakeResponse::success(running(200)));
  openPage(serverService("7"));
  until([&] { return status() == tr("restart_vpn_slow"); });
  EXPECT_TRUE(backend->requests("POST", "/services/7/restart").empty());
  EXPECT_EQ(restartWaits().count("7"), 1u);
}

TEST_F(ServerRestartTest, AnAccountChangeStopsThePollsWithoutAReconnect) {
  backend->on("POST", kPath, FakeResponse::success({}));
  backend->on("GET", kPath, FakeResponse::success({{"state", "idle"}}));
  openPage(serverService("7"));
  confirmRestart();
  backend->on("GET", kPath, FakeResponse::success(running(10)));
  poll();
  // Taken after an answered poll, so nothing is in flight when the account changes.
  const size_t polled = gets();
  MyAPI::_raiseAccountRevision();
  // If a poll still went out, it would read "done" and trigger a reconnect, so the checks on the
  // reconnects and on the request count would both catch it.
  backend->on("GET", kPath, FakeResponse::success({{"state", "done"}}));
  clock.advance(kRestartPollInterval);
  ASSERT_TRUE(settleLoads());
  // With the interval before, this makes six, or 18 s, in which polls would have been due; the
  // wait has to end as failed without sending one.
  for (int i = 0; i < 5; ++i) clock.advance(kRestartPollInterval);
  ASSERT_TRUE(
      until([&] { return restartWaits().empty() && status() == tr("restart_vpn_failed"); }));
  drain();  // and no poll may follow, however long we wait
  EXPECT_EQ(gets(), polled);
  EXPECT_TRUE(restartWaits().empty());
  EXPECT_EQ(reconnects, 0);
  EXPECT_EQ(status(), tr("restart_vpn_failed"));
}

TEST_F(ServerRestartTest, CancellingTheDialogSendsNoRestart) {
  openPage(serverService("7"));
  tester.tap(Key("restart-vpn-button"));
  settle();
  ASSERT_TRUE(shows("restart-vpn-cancel"));
  tester.tap(Key("restart-vpn-cancel"));
  settle();
  EXPECT_FALSE(shows("restart-vpn-confirm"));
  // Only POST is looked at, because opening the page makes a status request of its own.
  EXPECT_TRUE(backend->requests("POST", "/services/7/restart").empty());
  EXPECT_TRUE(buttonEnabled("restart-vpn-button"));
  EXPECT_FALSE(shows("restart-vpn-status"));
}

TEST_F(ServerRestartTest, RefusalsShowTheirLineAndASharedServiceHasNoRestart) {
  struct Case {
    FakeResponse reply;
    const char* text;
  };
  std::vector<Case> cases;
  cases.push_back({FakeResponse::refusal(409, "x", "vpn_operation_in_progress"),
                   "restart_vpn_other_operation"});
  cases.push_back({FakeResponse::refusal(409, "x", "vpn_not_ready"), "restart_vpn_not_ready"});
  cases.push_back(
      {FakeResponse::refusal(500, "x", "vpn_restart_failed"), "restart_vpn_reboot_failed"});
  // Without an error code the start counts as unavailable, and the page then checks the status.
  // The idle answer set below tells it that nothing is running, so no wait is left behind.
  cases.push_back({FakeResponse::refusal(500, "x"), "restart_vpn_unavailable"});
  backend->on("GET", kPath, FakeResponse::success({{"state", "idle"}}));
  for (const auto& c : cases) {
    backend->on("POST", kPath, c.reply);
    backend->clearRequests();
    openPage(serverService("7"));
    confirmRestart();
    EXPECT_EQ(status(), tr(c.text)) << c.text;
    EXPECT_TRUE(buttonEnabled("restart-vpn-button"));
    EXPECT_TRUE(restartWaits().empty());
    tester.tap(Key("server-settings-back"));
    settle();
  }
  backend->clearRequests();
  openPage(serverService("8", [](auto& f) { f.vpnTier = "shared"; }));
  EXPECT_FALSE(shows("restart-vpn-button"));
  // A shared service has no restart, so its page does not ask for the restart status on opening
  // either.
  EXPECT_TRUE(backend->requests("/services/8/restart").empty());
}

}  // namespace
}  // namespace quelvo::testing

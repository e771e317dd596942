// The quick redeploy: the run polls the IP family on the fake clock until it is no longer being
// applied, refreshes the services and reconnects under its apply attempt; it ends silently once
// it loses the page's account, the opener's check or the engine's attempt.
#include <gtest/gtest.h>

#include <atomic>

#include "ops_fixture.h"
#include "pages/settings/server_redeploy.h"
#include "services/my_api/service_api.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;

constexpr const char* kFamily = "/services/7/ip-family";
constexpr const char* kRedeploy = "/services/7/redeploy";

// Only the applying flag varies. It alone tells a run whether to go on polling.
FakeResponse family(bool applying) {
  return FakeResponse::success(
      {{"ipv4_enabled", true}, {"ipv6_enabled", false}, {"ip_family_applying", applying}});
}

// Shared by the tests of this file, so the fixture sets it back to zero.
int familyAnswers = 0;
// The real IP family call, counted once its answer is in.
Task<DataOrFailure<IpFamilyPreference>> countedFamily(std::string id, AccountRequestScope scope,
                                                      OwnerTest isCurrent) {
  Task<DataOrFailure<IpFamilyPreference>> asking = ServiceApi::getIpFamily(
      std::move(id), {.accountScope = std::move(scope), .isCurrent = std::move(isCurrent)});
  DataOrFailure<IpFamilyPreference> answer = co_await asking;
  // Counting after the await means that a test waiting for this number knows the reply has reached
  // the client and not merely that the request was sent.
  ++familyAnswers;
  co_return answer;
}

class RedeployTest : public OpsTest {
 protected:
  RedeployTest() {
    familyAnswers = 0;
    serverOperationSeams().getIpFamily.replace(countedFamily);
    backend->on("POST", kRedeploy, FakeResponse::success());
    // Each read raises familyReads and reports applying while the count is within applyingReads.
    // With 0 the first poll already reads as finished; with 1000 the first thousand reads are
    // still applying.
    backend->on("GET", kFamily,
                [this](const FakeRequest&) { return family(++familyReads <= applyingReads); });
  }
  ~RedeployTest() override {
    // A run still waiting ends at its next check.
    ++MyVPN::state()._intentRevision;
    // Moves the clock by one poll interval to wake a waiting run, which then sees the changed
    // revision and ends.
    clock.advance(kRedeployPollInterval);
    drain();  // cleanup only: the run's last check comes back before the fixture goes
  }
  void open(ActiveServicePtr service = serverService("7"), OwnerTest isCurrent = {}) {
    openWith({.service = std::move(service), .isCurrent = std::move(isCurrent)});
    // The page's IP family section reads once on its own; the run's polls count after it.
    if (until([&] { return backend->requests("GET", kFamily).size() >= 1; },
              std::chrono::milliseconds(500))) {
      // Everything read so far belongs to the page. The base is kept for reads(), and the counter
      // starts again so that the page's read does not use up one of the applying answers.
      pageReads = backend->requests("GET", kFamily).size();
      familyReads = 0;
    }
  }
  void confirm() {
    tester.tap(Key("quick-redeploy-button"));
    settle();
    tester.tap(Key("quick-redeploy-confirm"));
    settle();
    // Waits for either outcome, so tests with a refused redeploy can use this helper too.
    ASSERT_TRUE(
        until([&] { return shows("quick-redeploy-status") || shows("quick-redeploy-error"); }));
  }
  size_t reads() { return backend->requests("GET", kFamily).size() - pageReads; }
  // One poll: 3 s on the fake clock, then its request's round trip.
  void poll() {
    const int before = familyAnswers;
    clock.advance(kRedeployPollInterval);
    // Waiting for the answer keeps the polls apart. If the clock moved again while a reply was
    // pending, that step could be lost and the number of polls would no longer match.
    ASSERT_TRUE(until([&] { return familyAnswers > before; }));
    tester.pump();
  }
  // An absent status reads as an empty text, so a test can compare it while it waits.
  std::string status() {
    return shows("quick-redeploy-status") ? textOf("quick-redeploy-status") : "";
  }
  std::vector<std::string> reasons() {
    std::vector<std::string> out;
    for (const auto& n : notices) out.push_back(n["reason"]);
    return out;
  }

  std::atomic<int> familyReads{0};
  size_t pageReads = 0;
  std::atomic<int> applyingReads{0};
};

TEST_F(RedeployTest, AFirstReplyNotApplyingIsAppliedAfterOnePollAndReconnectsUnderTheAttempt) {
  open();
  const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
  confirm();
  EXPECT_EQ(backend->requests("POST", kRedeploy).size(), 1u);
  EXPECT_EQ(status(), tr("quick_redeploy_applying_status"));
  EXPECT_TRUE(shows("quick-redeploy-loading"));
  // The run holds one lease for as long as it works. It must be back at 0 at each kind of end, or
  // the apply attempt would count as unfinished.
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 1);
  EXPECT_EQ(reads(), 0u) << "the first poll waits 3 s";
  // Read while the run is waiting. The reconnect must later receive this same revision, which ties
  // it to the attempt the redeploy began.
  const int64_t revision = MyVPN::state()._intentRevision;

  poll();
  ASSERT_TRUE(until([&] { return status() == tr("quick_redeploy_applied_status"); }));
  EXPECT_EQ(reads(), 1u);
  EXPECT_EQ(ops.reconnects, 1);
  ASSERT_NE(ops.reconnectAttempt, nullptr);
  EXPECT_EQ(ops.reconnectRevision, revision);
  EXPECT_GT(ActiveServicesCacheService::configurationGeneration(), epoch);
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0) << "the attempt is finished";
  EXPECT_TRUE(shows("quick-redeploy-button"));
  // The applied notice follows once the started one has had its time.
  ASSERT_TRUE(until([&] {
    // The notices follow one another, so time is moved on in steps of 250 ms until the second one
    // is reported.
    tester.pump(Duration(250));
    return notices.size() >= 2;
  }));
  // The first reason belongs to the notice that the redeploy has started, the second to its
  // success.
  EXPECT_EQ(reasons(), (std::vector<std::string>{"snackbar_message", "redeploy_applied"}));
  EXPECT_EQ(notices[0]["severity"], "info");
  EXPECT_EQ(notices[1]["service_id"], "7");
}

TEST_F(RedeployTest, OneHundredTwentyApplyingPollsTimeOutRefreshAndDoNotReconnect) {
  // Far more than the poll limit, so no poll finds the change applied and only the limit can end
  // the run.
  applyingReads = 1000;
  open();
  const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
  confirm();
  // 120 polls of 3 s are 360 s on the fake clock, which take no such time in the test.
  for (int i = 0; i < kRedeployPollLimit; ++i) poll();
  ASSERT_TRUE(until([&] { return status() == tr("quick_redeploy_apply_timeout_message"); }));
  clock.advance(kRedeployPollInterval * 3);
  drain();  // no read may follow the timeout, however long we wait
  EXPECT_EQ(reads(), static_cast<size_t>(kRedeployPollLimit));
  EXPECT_EQ(ops.reconnects, 0);
  // The services are refreshed even after a timeout, since the change may still have gone through.
  // Only the reconnect is left out.
  EXPECT_GT(ActiveServicesCacheService::configurationGeneration(), epoch);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1],
            (nlohmann::json{
                {"reason", "redeploy_timeout"}, {"severity", "warning"}, {"service_id", "7"}}));
}

TEST_F(RedeployTest, ALostOwnershipStopsTheRunAtItsNextCheckWithoutAnotherRequest) {
  struct Case {
    const char* name;
    std::function<void(RedeployTest&)> lose;
    bool keepsLoading;  // the run no longer owns the page, so it leaves the flag alone
  };
  // Static, so the lambdas can use it without a capture and it is still there if a run asks after
  // its case has ended.
  static bool openerCurrent = true;
  const std::vector<Case> cases = {
      {"account switch", [](RedeployTest&) { MyAPI::_raiseAccountRevision(); }, true},
      {"opener's check", [](RedeployTest&) { openerCurrent = false; }, true},
      {"superseded attempt", [](RedeployTest&) { ++MyVPN::state()._intentRevision; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openerCurrent = true;
    // The first case raises the account revision, so each round signs in afresh before it captures
    // a new origin.
    signInAs("C-1001");
    // The helper that opens the page waits for the first family read. Requests left from an
    // earlier round would satisfy it at once and spoil the base it keeps.
    backend->clearRequests();
    open(serverService("7"), [] { return std::optional<bool>(openerCurrent); });
    const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
    confirm();
    // The ownership is lost after the redeploy was accepted and before the first poll, so the
    // check that follows the wait must stop the run.
    c.lose(*this);
    clock.advance(kRedeployPollInterval * 2);
    drain();  // a lost run must read, reconnect and refresh nothing, however long we wait
    EXPECT_EQ(reads(), 0u);
    EXPECT_EQ(ops.reconnects, 0);
    EXPECT_EQ(ActiveServicesCacheService::configurationGeneration(), epoch);
    // The lease is given back in all three cases, also where the run may no longer touch the page.
    EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
    EXPECT_EQ(shows("quick-redeploy-loading"), c.keepsLoading);
    // A lost run ends without a word: the status stays at its last text, with neither success nor
    // timeout reported.
    EXPECT_EQ(status(), tr("quick_redeploy_applying_status"));
    tester.tap(Key("server-settings-back"));
    settle();
  }
}

TEST_F(RedeployTest, LeavingThePageLetsTheRunFinishUnseen) {
  open();
  confirm();
  tester.tap(Key("server-settings-back"));
  settle();
  ASSERT_FALSE(shows("server-settings-page"));
  // The poll is still answered with the page gone, which shows that the run does not depend on the
  // page being open.
  poll();
  ASSERT_TRUE(until([&] { return ops.reconnects == 1; }));
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
  for (const auto& reason : reasons())
    EXPECT_EQ(reason, "snackbar_message") << "a left page shows nothing";
}

TEST_F(RedeployTest, AThrowingStepStillFinishesTheAttemptOnceAndFreesTheButton) {
  // The reconnect is the step that fails here, after the poll has found the change applied.
  ops.reconnectThrows = true;
  open();
  confirm();
  poll();
  ASSERT_TRUE(until([&] { return ops.reconnects == 1; }));
  // The call is counted before it throws, so the cleanup may still be under way. The lease, the
  // button and the notices are therefore awaited together.
  ASSERT_TRUE(until([&] {
    return MyVPN::state().configurationApplyLeases == 0 && shows("quick-redeploy-button") &&
           reasons() == std::vector<std::string>{"snackbar_message"};
  }));
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
  // No finish callback is left, so the attempt has been finished and has nothing to run a second
  // time.
  EXPECT_EQ(ops.reconnectAttempt->finishCallbacks->size(), 0u);
  EXPECT_TRUE(shows("quick-redeploy-button"));
  EXPECT_EQ(reasons(), std::vector<std::string>{"snackbar_message"});
}

TEST_F(RedeployTest, ARefusalShowsItsTextAndASharedServiceOffersNoRedeploy) {
  // Takes the place of the success answer that the fixture registered for the same route.
  backend->on("POST", kRedeploy, FakeResponse::refusal(409, "busy", "vpn_restart_in_progress"));
  open();
  confirm();
  EXPECT_EQ(textOf("quick-redeploy-error"), tr("restart_vpn_running_other_action"));
  EXPECT_TRUE(shows("quick-redeploy-button"));
  EXPECT_FALSE(shows("quick-redeploy-status"));
  // A refused redeploy must not keep the lease it took, or later applies would find one still
  // held.
  EXPECT_EQ(MyVPN::state().configurationApplyLeases, 0);
  tester.tap(Key("server-settings-back"));
  settle();

  // A shared service offers neither of the two operations, so both buttons are checked.
  open(serverService("8", [](auto& f) { f.vpnTier = "shared"; }));
  EXPECT_FALSE(shows("quick-redeploy-button"));
  EXPECT_FALSE(shows("reinstall-button"));
}

TEST_F(RedeployTest, TheRecreateActionAsksOnceAfterTheFirstFrame) {
  openWith({.service = serverService("7"), .openRedeployOnStart = true});
  // The question is already open although no button was tapped. The request itself still waits for
  // the confirmation.
  EXPECT_TRUE(shows("quick-redeploy-confirm"));
  tester.tap(Key("quick-redeploy-confirm"));
  settle();
  ASSERT_TRUE(until([&] { return !backend->requests("POST", kRedeploy).empty(); }));
}

// Works on the redeploy object alone, without opening a page, so the base fixture is enough.
TEST_F(OpsTest, TheRedeployOriginIsLostToAPageRebuiltWithAnotherServiceObject) {
  auto service = serverService("7");
  auto redeploy = std::make_shared<ServerRedeploy>(
      ServerRedeploy::Origin{.scope = MyAPI::captureAccountRequestScope(), .service = service},
      nullptr);
  EXPECT_TRUE(redeploy->_redeployOriginCurrent());
  // The new service has the same id 7 but is another object. The origin goes by identity, so it no
  // longer counts as current.
  redeploy->pageServiceChanged(serverService("7"));
  EXPECT_FALSE(redeploy->_redeployOriginCurrent());
  // Handing back the original object makes the origin current again, so the loss is not permanent.
  redeploy->pageServiceChanged(service);
  EXPECT_TRUE(redeploy->_redeployOriginCurrent());
  // The origin also holds the account scope captured above. Once the revision is raised, even the
  // right service object no longer helps.
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(redeploy->_redeployOriginCurrent());
}

}  // namespace
}  // namespace quelvo::testing

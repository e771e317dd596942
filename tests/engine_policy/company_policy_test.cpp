/*
 * Runs company VPN connects against a fake backend and a fake daemon, and checks when the
 * corporate policy lets a connect through, refuses it or later stops the tunnel. The tests set the
 * backend's policy answer, connect, then compare counts of policy fetches and of daemon connect
 * and disconnect requests. The watch's later checks follow a fake clock, so a changed policy has
 * to be served before time is moved on.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine_policy_fixture.h"
#include "features/business/corporate_policy_watch.h"
#include "services/my_vpn/my_vpn_policy_gate.h"

namespace quelvo::testing_support {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

// The c1 in this path is the id of the service that company() builds and the entry service that
// policy() names; the three must change together.
constexpr const char* kPolicyPath = "/business/v1/me/services/c1/policy";

class CompanyPolicyTest : public EnginePolicyTest {
 protected:
  CompanyPolicyTest() {
    // The session sync succeeds at once, so the connects here turn on the policy.
    hooks->syncDaemonSession = []() -> Task<bool> { co_return true; };
    offerPremium();
  }

  static ActiveService company() {
    ActiveServiceFields f;
    f.id = "c1";
    f.location = "Office";
    f.access = "corporate";
    f.corporateOrganizationId = "org-7";
    f.configurationSummary = true;
    ServiceProtocol p = testing::record("quelvo-kestrix", {});
    p.name = "quelvo-kestrix";
    p.artefactKinds = {"config_json"};
    f.protocols = {p};
    return ActiveService(std::move(f));
  }
  // An empty version leaves the field out altogether, which differs from sending 0. withEntry set
  // to false drops the entry service in the same way.
  static json policy(std::optional<int64_t> version, bool withEntry = true) {
    json p = {{"organization_id", "org-7"}, {"config", json::object()}};
    if (withEntry) p["config"]["entry_service_id"] = "c1";
    if (version) p["version"] = *version;
    return p;
  }
  void servePolicy(const json& p) { backend->on("GET", kPolicyPath, FakeResponse::json(200, p)); }
  // Counts every fetch since the fixture began, so tests take a figure beforehand and compare
  // against it.
  size_t policyFetches() { return backend->requests(kPolicyPath).size(); }
  std::string lastMessage() { return vpn().lastConnectResult->message().value_or(""); }

  // Real I/O and steps of fake time (at most 90 s of it) until the condition holds. Time moves
  // only once nothing is on its way, so a slow answer never runs a limit out.
  bool settleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      if (!quiet->wait(clock)) return false;
      // The condition is asked again after the wait, because the answer that just arrived may have
      // met it; time then stays where it is.
      if (!done()) clock.advance(300ms);
    }
    return done();
  }
  // Time runs on to the watch's next check; true when that check stopped the tunnel.
  bool nextCheckStops(bool expected) {
    // Both figures are taken before time moves, so only this check's fetch and stop are counted.
    const size_t fetched = policyFetches();
    const size_t stopped = stops();
    EXPECT_TRUE(settleUntil([&] { return policyFetches() > fetched; }));
    // The expected value only selects how to wait; the result comes from the counts. A stop
    // reaches the daemon some steps after the fetch, so an expected one is waited for, while the
    // absence of one can only be judged once pending work has drained.
    if (expected) {
      settleUntil([&] { return stops() > stopped; });
    } else {
      drain();  // the check's answer handled, and a stop it started would be on the daemon
    }
    return stops() > stopped;
  }
  size_t stops() { return daemon->requests("disconnect").size(); }
};

TEST_F(CompanyPolicyTest, APolicyWithoutVersionConnectsAndAVersionChangeStopsAtTheNextCheck) {
  servePolicy(policy(std::nullopt));
  ASSERT_TRUE(drive(MyVPN::connectService(company())));
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_EQ(connectParams(0)["protocol"], "quelvo-kestrix");
  const auto target = std::static_pointer_cast<CorporateWatchTarget>(vpn()._corporateWatchTarget);
  ASSERT_TRUE(target);
  // A missing version is held as 0, so the version 1 served further down counts as a change.
  EXPECT_EQ(target->policyVersion, 0);

  // An unchanged policy has to pass one check first, which shows that the later stop comes from
  // the new version.
  EXPECT_FALSE(nextCheckStops(false));
  servePolicy(policy(1));
  EXPECT_TRUE(nextCheckStops(true));
}

TEST_F(CompanyPolicyTest, AForeignOrUnavailablePolicyOrARefusedNoticeEndsTheConnect) {
  json audited = policy(2);
  audited["activity_audit"] = {{"enabled", true}, {"notice_version", 1}};
  // The presenter answers false, as a user who declines would. It matters for the audited case,
  // whose policy switches the activity audit on.
  CorporateActivityNotice::setPresenter([](CorporateNoticeContent) { return readyTask(false); });
  struct Case {
    std::string name;
    FakeResponse answer;
    std::string message;
  };
  const std::string unavailable = kCompanyPolicyUnavailable;
  const std::vector<Case> cases = {
      {"no entry service", FakeResponse::json(200, policy(1, false)),
       unavailable + "Corporate policy scope mismatch"},
      {"other organisation", FakeResponse::json(200, {{"organization_id", "org-8"}}),
       unavailable + "Corporate policy scope mismatch"},
      {"version of the wrong kind", FakeResponse::json(200, json{{"version", "two"}}),
       unavailable + "Corporate policy version is not an integer"},
      {"refused consent", FakeResponse::json(200, audited), kCompanyNoticeRefused},
  };
  for (const Case& c : cases) {
    backend->on("GET", kPolicyPath, c.answer);
    EXPECT_FALSE(drive(MyVPN::connectService(company()))) << c.name;
    EXPECT_EQ(lastMessage(), c.message) << c.name;
  }
  // An error reply: its text follows the prefix.
  backend->on("GET", kPolicyPath, FakeResponse::json(403, {{"detail", "Not a member"}}));
  EXPECT_FALSE(drive(MyVPN::connectService(company())));
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test. The size check after it shows that some text follows the prefix.
  EXPECT_EQ(lastMessage().rfind(unavailable, 0), 0u);
  EXPECT_GT(lastMessage().size(), unavailable.size());
  // Asked once at the end for all five attempts, the four cases and the 403: none of them reached
  // the daemon.
  EXPECT_TRUE(daemon->requests("connect").empty());
}

TEST_F(CompanyPolicyTest, APersonalConnectCancelsTheWatch) {
  servePolicy(policy(3));
  ASSERT_TRUE(drive(MyVPN::connectService(company())));
  ASSERT_TRUE(
      drive(MyVPN::connectService(withProfile("p1", "quelvo", "peer_conf", quelvoOn(51820)))));
  EXPECT_EQ(vpn()._corporateWatchTarget, nullptr);
  // Taken after the personal connect, so requests made by that connect itself are not held against
  // the watch.
  const size_t fetched = policyFetches();
  const size_t stopped = stops();
  servePolicy(policy(4));
  // Two full intervals, so a watch that was still armed would have come due.
  clock.advance(kCorporatePolicyCheckInterval * 2);
  drain();
  EXPECT_EQ(policyFetches(), fetched);
  EXPECT_EQ(stops(), stopped);
}

TEST_F(CompanyPolicyTest, ACompanyConnectThatFailsBeforeItsStartRearmsTheWatchAtOnce) {
  servePolicy(policy(std::nullopt));
  ASSERT_TRUE(drive(MyVPN::connectService(company())));
  const size_t fetched = policyFetches();

  // Same organisation and version, but no longer this entry service: the gate refuses, the
  // re-armed watch's immediate check still passes.
  servePolicy(policy(std::nullopt, false));
  EXPECT_FALSE(drive(MyVPN::connectService(company())));
  // One fetch belongs to the gate that refuses and one to the re-armed watch. With the gate alone
  // the count would stay at fetched + 1.
  ASSERT_TRUE(settleUntil([&] { return policyFetches() == fetched + 2; }));
  EXPECT_EQ(stops(), 0u);
  // The single connect is the first, successful one; the refused attempt added none.
  EXPECT_EQ(daemon->requests("connect").size(), 1u);

  // The watch runs under the failed connect's intent revision.
  servePolicy(policy(1));
  // The re-armed watch still compares with the missing version, held as 0, so version 1 stops the
  // tunnel that the first connect started.
  EXPECT_TRUE(nextCheckStops(true));
}

}  // namespace
}  // namespace quelvo::testing_support

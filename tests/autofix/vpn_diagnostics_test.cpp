// Connect-attempt diagnostics against FakeBackend: which attempts reach POST "/vpn/diagnostics",
// with what, and which stop because the account or the attempt moved on; the network type table.
#include "services/vpn_diagnostics/vpn_diagnostics.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

// Null means the network type is answered at once. Otherwise it points at a completer local to a
// test, so it must be cleared before any later lookup could outlive that test.
Completer<std::string>* gNetworkAnswer = nullptr;

Task<std::string> scriptedNetwork() {
  if (gNetworkAnswer) return gNetworkAnswer->future();
  return readyTask(std::string("wifi"));
}

class VpnDiagnosticsTest : public ::testing::Test {
 protected:
  // The endpoint hook reads backend on each call, so it needs a started backend. Token and account
  // revision are set last, which lets attempt() capture a scope that belongs to the signed-in
  // account.
  void SetUp() override {
    MyAPI::resetForTest();
    VpnDiagnostics::resetForTest();
    VpnDiagnostics::hooks().networkType = &scriptedNetwork;
    backend = fakes::FakeBackend::started();
    backend->on("POST", "/vpn/diagnostics", fakes::FakeResponse::success({}));
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "alice", .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    gNetworkAnswer = nullptr;
    backend.reset();
    VpnDiagnostics::resetForTest();
    MyAPI::resetForTest();
  }

  // The scope is captured here, not when the attempt is observed. Call this after signing in; an
  // account change made afterwards leaves the returned arguments with the older scope.
  VpnAttemptArgs attempt(VpnBridgeOutcome outcome, std::string serviceId = "123") {
    VpnAttemptArgs a;
    a.scope = MyAPI::captureAccountRequestScope();
    a.attemptId = VpnDiagnostics::newAttemptId();
    a.outcome = outcome;
    a.owner = "alice";
    a.port = 51820;
    a.isCurrent = [] { return true; };
    a.protocol = "quelvo";
    a.serviceId = std::move(serviceId);
    return a;
  }
  // Drives the fake clock from inside the main loop's condition, so scheduled work and real
  // backend traffic both advance until the task is done. A timeout ends only this helper: the
  // failure is recorded, get() is skipped and the calling test goes on.
  void run(const Task<void>& task) {
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    task.get();
  }
  std::vector<nlohmann::json> posted() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : backend->requests("POST", "/vpn/diagnostics"))
      out.push_back(nlohmann::json::parse(r.body));
    return out;
  }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(VpnDiagnosticsTest, ATimedOutConnectIsReportedAsNoHandshake) {
  const auto a = attempt(VpnBridgeOutcome::timedOut);
  run(VpnDiagnostics::observeAttempt(a));
  const auto reports = posted();
  ASSERT_EQ(reports.size(), 1u);
  const std::string body = backend->requests("POST", "/vpn/diagnostics")[0].body;
  // The raw text is compared because parsing into nlohmann::json sorts the keys and would lose
  // their order. A match at position 0 pins the first three fields and shows that "123" is sent as
  // a number, without quotes.
  EXPECT_EQ(body.find(R"({"service_id":123,"protocol":"quelvo","attempt_id":")"), 0u) << body;
  EXPECT_EQ(reports[0]["attempt_id"], a.attemptId);
  EXPECT_EQ(reports[0]["outcome"], "no_handshake");
  EXPECT_EQ(reports[0]["endpoint_port"], 51820);
  EXPECT_EQ(reports[0]["network_type"], "wifi");
  EXPECT_EQ(reports[0]["platform"], "linux");
  // An absent key is required here; a key present with a null value would fail too.
  EXPECT_FALSE(reports[0].contains("error_text"));
  EXPECT_FALSE(reports[0].contains("seconds_to_handshake"));
}

TEST_F(VpnDiagnosticsTest, AFailedFreeConnectKeepsItsIdAsTextAndItsError) {
  auto a = attempt(VpnBridgeOutcome::errored, "free:abc");
  a.message = "handshake refused";
  run(VpnDiagnostics::observeAttempt(a));
  const auto reports = posted();
  ASSERT_EQ(reports.size(), 1u);
  // This id is not numeric, so it stays a JSON string, unlike 123 in the timed-out case.
  EXPECT_EQ(reports[0]["service_id"], "free:abc");
  EXPECT_EQ(reports[0]["outcome"], "error");
  EXPECT_EQ(reports[0]["error_text"], "handshake refused");
}

TEST_F(VpnDiagnosticsTest, ASuccessOrASignOutSendsNothing) {
  run(VpnDiagnostics::observeAttempt(attempt(VpnBridgeOutcome::started)));
  Completer<std::string> network;
  gNetworkAnswer = &network;
  // The held network answer keeps this attempt open while the account signs out below. Completing
  // it only after the revision is raised makes the observer resume with an outdated scope.
  const Task<void> observing = VpnDiagnostics::observeAttempt(attempt(VpnBridgeOutcome::errored));
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  network.complete("ethernet");
  run(observing);
  // A moved-on attempt (a started tunnel that is no longer this one) stops as well.
  gNetworkAnswer = nullptr;
  // Signing in again before building the stale attempt gives it a scope from the present session,
  // so stillRelevant is the condition that has to stop it.
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "alice", .sid = "s2"}));
  auto stale = attempt(VpnBridgeOutcome::timedOut);
  stale.stillRelevant = [] { return false; };
  run(VpnDiagnostics::observeAttempt(stale));
  // One check covers all three attempts, because the backend has been collecting requests since
  // SetUp.
  EXPECT_TRUE(posted().empty());
}

TEST(VpnDiagnosticsRules, AttemptIdsAndNetworkTypes) {
  const std::string id = VpnDiagnostics::newAttemptId();
  // The layout of a version 4 UUID: 32 hex digits and 4 hyphens make 36 characters. Index 14
  // follows 8 + 1 + 4 + 1 characters and holds the version; index 19 holds the variant, one of 8,
  // 9, a or b.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], '-');
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(id, VpnDiagnostics::newAttemptId());

  // The first row pins precedence: wlan0 wins although eth0 comes before it, and wg0 does not
  // decide the type. The match is on particular name shapes, so enp3s0 counts as ethernet while
  // enx0011 and wlp2s0 stay unknown.
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{"wg0", "eth0", "wlan0"}, "wifi"}, {{"enp3s0"}, "ethernet"}, {{"wlp2s0"}, "unknown"},
      {{"lo", "tun0"}, "unknown"},        {{"rmnet0"}, "cellular"}, {{"Ethernet 2"}, "ethernet"},
      {{"enx0011"}, "unknown"},
  };
  // The failure message reads names[0], so a row needs at least one name.
  for (const auto& [names, type] : table)
    EXPECT_EQ(VpnDiagnostics::classifyNetworkType(names), type) << names[0];
}

}  // namespace
}  // namespace quelvo

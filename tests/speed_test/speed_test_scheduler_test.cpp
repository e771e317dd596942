// When tests run: requested and automatic tests on the fake clock, with the backend's answer,
// the tunnel, the cached services and the lease scripted. A lease refused as "busy" ends a run
// at once; a held one keeps it running until cancelled.
#include "services/quality/speed_test_scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/speed_recovery_journal/speed_lease_api.h"
#include "services/speed_test_gate/speed_recovery_failure.h"
#include "services/speed_test_gate/speed_test_gate.h"
#include "services/telemetry/telemetry_sampling.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Without a service the key is left out entirely, and such a request may run on whichever service
// is connected.
nlohmann::json speedRequest(int64_t id, std::optional<int64_t> service = std::nullopt) {
  nlohmann::json r = {{"kind", "speed_test"}, {"id", id}, {"expires_at", "2099-01-01T00:00:00Z"}};
  if (service) r["service_id"] = *service;
  return r;
}

// Every source the scheduler asks is a callback onto a member of this fixture, so a test sets the
// scene by assigning members. Each run that records its properties is appended to runs.
class SpeedTestSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    SpeedLeaseApi::resetForTest();
    SpeedTestGate::resetForTest();
    Prefs::resetForTest();
    // Signing in follows the resets, which would otherwise wipe the token again. The scheduler is
    // created last, when the account is in place.
    signIn("alice");
    SpeedTestRunnerDeps r;
    r.deviceId = [] { return readyTask(std::string("0123abcd0123456789ab0123456789ab")); };
    r.newTransport = [] { return TunnelSpeedTransport::create(); };
    r.record = [this](const nlohmann::ordered_json& props) { runs.push_back(props); };
    r.reserve = [this](std::string, std::string, CancelToken token, AccountRequestScope,
                       std::function<bool()>) -> Task<nlohmann::json> {
      // This lambda is no coroutine, so the refusal is thrown by the call itself and not through
      // the task. The runner has to turn both kinds of failure into an ending.
      if (!holdLease) throw SpeedRecoveryFailure("busy");
      Completer<nlohmann::json> lease;
      // The callback's copy keeps the completer alive after the lambda returns. Without it a held
      // lease could not end on cancel, and the run would wait on.
      token.onCancel([lease] {
        lease.completeError(std::make_exception_ptr(SpeedRecoveryFailure("account_changed")));
      });
      return lease.future();
    };
    r.release = [](std::string, std::string, AccountRequestScope) { return readyTask(); };
    SpeedTestSchedulerDeps d;
    d.fetchRequests = [this] {
      ++fetches;
      return readyTask(std::optional<nlohmann::json>(reply));
    };
    d.networkType = [this] { return readyTask(network); };
    d.liveTunnel = [this] { return readyTask(live); };
    d.liveTunnelUp = [this](const std::string& id) { return live && live->serviceId == id; };
    d.cachedRegion = [](const std::string&) { return std::optional<std::string>("de"); };
    d.cachedAutoAllowed = [this](const std::string&) { return paid; };
    d.deviceHash = [] { return readyTask(std::string("device-hash")); };
    d.delay = [](Duration d) { return sleep(d); };
    // The lowest draw each time, so the start of an automatic test can be predicted to the second.
    d.random = [](int64_t) { return int64_t{0}; };
    d.accountOwner = [this] { return std::optional<std::string>(owner); };
    d.hasToken = [] { return MyAPI::_accessToken().has_value(); };
    SpeedTestScheduler::resetForTest(d, std::make_shared<SpeedTestRunner>(r));
  }
  void TearDown() override {
    // The old callbacks hold a pointer to this fixture, so the shared scheduler must drop them
    // before the fixture is destroyed.
    SpeedTestScheduler::resetForTest({}, nullptr);
    SpeedTestGate::resetForTest();
    MyAPI::resetForTest();
  }

  void signIn(const std::string& who) {
    owner = who;
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = who, .sid = "s1"}));
    // Raised last, so whatever reads the account on the new revision finds the new owner and token
    // already in place.
    MyAPI::_raiseAccountRevision();
  }
  std::shared_ptr<SpeedTestScheduler> scheduler() { return SpeedTestScheduler::instance(); }
  template <class T>
  T settle(const Task<T>& task) {
    // Runs only what is due now. A task that needs time to pass fails the expectation, so such
    // tests advance the clock and look at the results instead.
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    return task.get();
  }
  void poll() { (void)settle(scheduler()->pollAndRun(std::nullopt)); }
  std::vector<std::string> triggers() const {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.value("trigger", "") + ":" + r.value("reason", ""));
    return out;
  }

  ScopedFakeScheduler clock;
  // By default there is nothing to run on request, and automatic tests are on for the whole
  // sample.
  nlohmann::json reply = {{"requests", nlohmann::json::array()},
                          {"auto_speed_test", {{"enabled", true}, {"sample_pct", 100}}}};
  std::optional<SpeedTestTunnel> live = SpeedTestTunnel{"wireguard", "13"};
  std::string network = "wifi";
  std::string owner;
  bool paid = true;
  bool holdLease = false;
  int fetches = 0;
  std::vector<nlohmann::ordered_json> runs;
};

TEST(SpeedTestSampling, PercentagesAndStoredConfigurations) {
  int none = 0, every = 0;
  for (int i = 0; i < 200; ++i) {
    // The results are added up as 0 or 1. At 0 percent no device may be included and at 100
    // percent every device must be, whatever its hash.
    const auto hash = TelemetrySampling::deviceHashOf("device-" + std::to_string(i));
    none += TelemetrySampling::includes(hash, 0);
    every += TelemetrySampling::includes(hash, 100);
  }
  EXPECT_EQ(none, 0);
  EXPECT_EQ(every, 200);
  EXPECT_EQ(TelemetrySampling::fnv1a32(""), 2166136261u);
  // The known 32-bit FNV-1a value for this input. The hash decides who is in the sample, so a
  // changed function would move devices in and out of it.
  EXPECT_EQ(TelemetrySampling::fnv1a32("a"), 0xe40c292cu);
  // The stored form is a flag, a colon and a percentage. Blanks, a plus sign, a missing number or
  // a third part switch the feature off. A readable number out of range is brought into 0 to 100
  // instead, as the lines below show.
  for (const char* text : {"0:50", "1:x", "1:2:3", "1:", "", "2:50", "1: 5", "1:+5", "1:-"})
    EXPECT_FALSE(AutoSpeedTestConfig::decode(std::string(text)).enabled) << text;
  EXPECT_EQ(AutoSpeedTestConfig::decode(std::string("1:150")).samplePct, 100);
  EXPECT_EQ(AutoSpeedTestConfig::decode(std::string("1:-4")).samplePct, 0);
  // 12.5 percent is rounded to 13 when stored. The settings are also found one level down, inside
  // "data".
  EXPECT_EQ(AutoSpeedTestConfig::parse(
                {{"data", {{"auto_speed_test", {{"enabled", true}, {"sample_pct", 12.5}}}}}})
                .encode(),
            "1:13");
}

TEST_F(SpeedTestSchedulerTest, APollWithinFifteenMinutesUsesTheCacheOfItsOwnAccount) {
  poll();
  clock.advance(14min);
  poll();
  EXPECT_EQ(fetches, 1);
  signIn("bob");
  poll();
  EXPECT_EQ(fetches, 2) << "bob's own poll time";
  // Alice last polled 15 minutes and 1 ms ago, bob only a little over one minute ago. A poll time
  // shared by both accounts would give no third fetch here.
  clock.advance(1min + 1ms);
  signIn("alice");
  poll();
  EXPECT_EQ(fetches, 3);
}

TEST_F(SpeedTestSchedulerTest, ARequestRunsOnlyOnItsServiceAtMostThreeADayAndOnce) {
  reply["requests"] = nlohmann::json::array({speedRequest(1, 12)});
  poll();
  EXPECT_TRUE(runs.empty()) << "service 13 is connected";
  std::vector<int64_t> ran;
  for (int64_t id : {2, 3, 4, 5}) {
    // Exactly 15 minutes is enough to make the cached reply stale; otherwise the new request would
    // not be seen.
    clock.advance(15min);
    reply["requests"] = nlohmann::json::array({speedRequest(id)});
    poll();
    // The list grows only if this poll started a run. Each run is refused as "busy", yet it counts
    // towards the daily three and its id counts as done.
    if (runs.size() > ran.size()) ran.push_back(runs.back()["request_id"].get<int64_t>());
  }
  EXPECT_EQ(ran, (std::vector<int64_t>{2, 3, 4})) << "the fourth in 24 h does not start";
  EXPECT_EQ(runs[0]["trigger"], "agent");
  // The third run was at 45 minutes and the clock now shows 25 hours, so all three have left the
  // 24 h window. Request 5 was held back before, not marked as done, and can run now.
  clock.advance(24h);
  reply["requests"] = nlohmann::json::array({speedRequest(2), speedRequest(5, 13)});
  poll();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[3]["request_id"], 5) << "a done id never runs again";
  EXPECT_EQ(runs[3]["service_id"], 13);
}

TEST_F(SpeedTestSchedulerTest, AtMostThreeRequestsOfAReplyAreKept) {
  // The text entry only holds the place that the next statement fills with another kind of
  // request. That entry and id 0 are dropped without using up a place, so 1, 2 and 3 are kept and
  // 4 is one too many.
  reply["requests"] = {speedRequest(1), "x", speedRequest(0), speedRequest(2), speedRequest(3),
                       speedRequest(4)};
  reply["requests"][1] = {{"kind", "other"}, {"id", 9}, {"expires_at", "2099-01-01T00:00:00Z"}};
  // With no tunnel nothing is run, so the cached list can be read as it was stored.
  live.reset();
  poll();
  std::vector<int64_t> ids;
  for (const auto& r : scheduler()->cachedRequests()) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
}

TEST(SpeedTestRequests, ARequestWhoseExpiryTheClockCannotHoldIsDropped) {
  const auto withExpiry = [](int64_t id, const char* at) {
    return nlohmann::json{{"kind", "speed_test"}, {"id", id}, {"expires_at", at}};
  };
  // The system clock counts nanoseconds in 64 bits and ends late on 11 April 2262. Dates beyond
  // either end cannot be held, so those requests are dropped instead of wrapping round to a wrong
  // time.
  const auto requests = MeasurementRequest::parseBody(
      {{"requests",
        {withExpiry(1, "9999-12-31T23:59:59Z"), withExpiry(2, "2262-04-12T00:00:00Z"),
         withExpiry(3, "2262-04-11T00:00:00Z"), withExpiry(4, "0001-01-01T00:00:00Z")}}});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].id, 3);
  // Rounding down to days gives 106,751, the last day whose start fits: the next one begins at
  // second 9,223,372,800, past the end at 9,223,372,036.
  EXPECT_EQ(std::chrono::floor<std::chrono::days>(requests[0].expiresAt).time_since_epoch(),
            std::chrono::days(106'751));
}

TEST_F(SpeedTestSchedulerTest, AnAutomaticTestRunsOnAPaidServiceOnAnUnmeteredNetworkOnceADay) {
  poll();  // stores the configuration
  auto connected = scheduler()->handleConnected("13", "wireguard");
  clock.advance(60s);
  EXPECT_TRUE(connected.done());
  EXPECT_EQ(triggers(), (std::vector<std::string>{"auto:busy"}));
  auto again = scheduler()->handleConnected("13", "wireguard");
  clock.advance(600s);
  EXPECT_EQ(runs.size(), 1u) << "not due within 24 h";

  struct Case {
    const char* name;
    bool paid;
    std::string network;
  };
  for (const auto& c : {Case{"free", false, "wifi"}, Case{"unknown network", true, "unknown"}}) {
    // Clearing the preferences also removes the record of the first run. Otherwise the 24 h rule
    // alone would prevent a test, and the row would prove nothing about the service or the
    // network.
    Prefs::resetForTest({{"quality.speed.auto_cfg", std::string("1:100")}});
    paid = c.paid;
    network = c.network;
    runs.clear();
    auto arm = scheduler()->handleConnected("13", "wireguard");
    clock.advance(60s);
    EXPECT_TRUE(runs.empty()) << c.name;
  }
}

TEST_F(SpeedTestSchedulerTest, BestLocationAndAccountChangesWinOverAutomaticTests) {
  poll();
  // While this is entered the wait still runs its course, but the test is not started at the end
  // of it.
  SpeedTestGate::enterBestLocation();
  auto blocked = scheduler()->handleConnected("13", "wireguard");
  clock.advance(60s);
  EXPECT_TRUE(runs.empty()) << "nothing claims while best location measures";
  SpeedTestGate::leaveBestLocation();

  Prefs::resetForTest({{"quality.speed.auto_cfg", std::string("1:100")}});
  scheduler()->_install();
  auto dropped = scheduler()->handleConnected("13", "wireguard");
  clock.advance(30s);
  // The account changes halfway through the wait. The next 60 s go past the planned start, so a
  // test that was only delayed would show up.
  signIn("bob");
  clock.advance(60s);
  EXPECT_TRUE(runs.empty()) << "the waiting arm belonged to alice";

  Prefs::resetForTest({{"quality.speed.auto_cfg", std::string("1:100")}});
  // Keeps the next run waiting for its lease, so there is something to interrupt.
  holdLease = true;
  auto running = scheduler()->handleConnected("13", "wireguard");
  clock.advance(60s);
  EXPECT_TRUE(scheduler()->claimed());
  // Entering cancels the automatic run. The cancel ends the held lease, and the run closes as
  // "cancelled", not with the lease's own error. No time has to pass for this, only the work
  // already due.
  SpeedTestGate::enterBestLocation();
  clock.runUntilIdle();
  EXPECT_EQ(triggers(), (std::vector<std::string>{"auto:cancelled"}));
  EXPECT_EQ(runs[0]["result"], "aborted");
  // The claim must be given up after a cancelled run as well, or no later test could start.
  EXPECT_FALSE(scheduler()->claimed());
}

}  // namespace
}  // namespace quelvo

namespace quelvo {
namespace {

TEST(SpeedTestNetworkType, InterfaceNamesGiveTheNetwork) {
  struct Case {
    std::vector<std::string> names;
    std::string type;
  };
  // Tunnel and loopback names do not decide the type. In the first row wifi wins over the wired
  // interface although it is listed after it, so the order of the names is not what counts.
  const std::vector<Case> cases = {
      {{"wg0", "eth0", "wlan0"}, "wifi"},
      {{"enp3s0"}, "ethernet"},
      {{"wlp2s0"}, "unknown"},
      {{"lo", "tun0"}, "unknown"},
      {{"rmnet0", "enx00e04c"}, "cellular"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VpnDiagnostics::classifyNetworkType(c.names), c.type) << c.names.front();
}

}  // namespace
}  // namespace quelvo

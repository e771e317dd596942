// One speed test run end to end: the lease client on the fake backend, the transport on a
// speed point of the test PKI (or a scripted transport), the event captured.
#include "services/quality/speed_test_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_speed_point.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/tls_trust_anchors.h"
#include "speed_lease/speed_lease_fixture.h"
#include "test_pki.h"

namespace quelvo::testing {
namespace {

constexpr const char* kReleaseRoute = "/speed-check/lease";

// The real transport, with the keep-going checks counted and pings scriptable.
class CountingTransport : public TunnelSpeedTransport {
 public:
  std::deque<std::optional<int64_t>> pings;  // empty: the real probe
  std::atomic<int> checks{0};
  // Set this before the run starts: download() reads it to choose the held task and close() reads
  // it to end that task. It takes precedence over scripted.
  bool holdDownload = false;
  Completer<SpeedDownload> held;
  // Returned at once as a finished download, with no traffic to the point.
  std::optional<SpeedDownload> scripted;

  // An empty entry in the queue stands for a lost probe. Once the queue is used up, calls go to
  // the real probe, so a fully scripted run needs one entry per probe; the tests below give eight.
  Task<std::optional<int64_t>> ping(SpeedGrant grant, Duration limit) override {
    if (pings.empty()) return TunnelSpeedTransport::ping(std::move(grant), limit);
    auto next = pings.front();
    pings.pop_front();
    return readyTask(next);
  }
  Task<SpeedDownload> download(SpeedGrant grant, int64_t budget, Duration limit,
                               std::function<bool()> keepGoing) override {
    if (holdDownload) return heldDownload();
    if (scripted) return readyTask(*scripted);
    // The check is captured by value because it is called long after this function has returned.
    // Each call is counted before it is forwarded, so a refusing check is counted as well.
    return TunnelSpeedTransport::download(std::move(grant), budget, limit, [this, keepGoing] {
      ++checks;
      return keepGoing();
    });
  }
  void close() override {
    TunnelSpeedTransport::close();
    // A held download has no socket to break, so it is failed by hand. The guard lets close() be
    // called again, since the completer can be completed only once.
    if (holdDownload && !held.isCompleted())
      held.completeError(closeError ? closeError
                                    : std::make_exception_ptr(SpeedAbort("cancelled")));
  }
  std::exception_ptr closeError;  // how a held download fails once closed

 private:
  Task<SpeedDownload> heldDownload() {
    auto waiting = held.future();
    co_return co_await waiting;
  }
};

// Only stops a hang: a sanitized run's TLS traffic on a busy machine takes well over ten seconds.
constexpr std::chrono::seconds kTlsWait{60};

// Joins the fake backend of the base fixture to a real speed point: the lease routes hand out this
// point's URL and CA, so a run finds its way there as it would in use.
class SpeedTestRunnerTest : public SpeedLeaseTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the next line uses its backend.
    SpeedLeaseTest::SetUp();
    fakes::installSpeedCheckRoutes(*backend, {point->url(), ca.pem});
  }
  void TearDown() override {
    // Held replies are let go before the shared state is reset, and the base fixture is taken down
    // last because its SetUp ran first.
    point->releaseAll();
    HttpSessionFactory::resetForTest();
    TlsTrustAnchors::resetForTest();
    SpeedLeaseTest::TearDown();
  }

  // Only the device id, the transport and the recording are replaced. Reserving and releasing keep
  // their defaults and go to the fake backend, where the tests count them.
  std::shared_ptr<SpeedTestRunner> newRunner() {
    SpeedTestRunnerDeps deps = SpeedTestRunnerDeps::defaults();
    deps.deviceId = [] { return readyTask(std::string("0123abcd-0123-4567-89ab-0123456789ab")); };
    // Reads the member when a run asks for a transport, not when the runner is built. A test can
    // therefore put in a fresh transport and reuse the same runner.
    deps.newTransport = [this] { return transport; };
    deps.record = [this](const nlohmann::ordered_json& props) { events.push_back(props); };
    return std::make_shared<SpeedTestRunner>(deps);
  }
  SpeedTestRequest request(std::string region = kLeaseRegion) const {
    SpeedTestRequest r;
    r.trigger = SpeedTestTrigger::agent;
    r.serviceId = "12";
    r.protocol = "wireguard";
    r.network = "wifi";
    r.region = std::move(region);
    r.budget = *SpeedTestBudget::forTrigger(SpeedTestTrigger::agent, "wifi");
    r.requestId = 7;
    return r;
  }
  // Both callbacks read the fixture's flags at each call, so a test can change the owner or the
  // tunnel in the middle of a run.
  Task<std::optional<nlohmann::ordered_json>> start() {
    return runner->run(
        request(), [this] { return current; }, [this] { return tunnelUp; });
  }
  // Runs the loop and the work due now until cond holds; the fake clock stands, so no fake limit
  // runs out while an answer is on its way.
  bool until(const std::function<bool()>& cond) {
    return runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          return cond();
        },
        kTlsWait);
  }
  // Waits in real time, up to kTlsWait, without moving the fake clock, and returns a copy of the
  // result. Tests that need a timeout advance the clock themselves first.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(until([&] { return task.done(); })) << "task did not finish";
    return T(task.get());
  }
  // Reduces a run to its result and reason. "none" means the run gave no properties at all, and a
  // missing reason becomes an empty string, as in a successful run.
  std::pair<std::string, std::string> ending(const std::optional<nlohmann::ordered_json>& props) {
    if (!props) return {"none", ""};
    return {props->value("result", ""), props->value("reason", "")};
  }

  TestPki pki;
  TestCert ca = pki.root("Runner CA");
  std::unique_ptr<fakes::FakeSpeedPoint> point =
      std::make_unique<fakes::FakeSpeedPoint>([this](const std::string& address) {
        const auto leaf = pki.leaf(ca, address, {"IP:" + address});
        return fakes::FakeSpeedPoint::Identity{leaf.certFile, leaf.keyFile};
      });
  std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>();
  // The runner is built before events exists. That works because the callbacks only hold the
  // fixture and touch its members once a run is going.
  std::shared_ptr<SpeedTestRunner> runner = newRunner();
  std::vector<nlohmann::ordered_json> events;
  bool current = true;
  bool tunnelUp = true;
};

TEST_F(SpeedTestRunnerTest, ARunMeasuresThroughThePointReportsAndReleases) {
  fakes::SpeedReply held;
  held.held = true;
  point->script({{}, held});  // the probes answer at once, the download waits
  auto running = start();
  // Lets only the first chunk through. Its arrival starts the measure, and it is later left out of
  // the speed.
  point->release(16384);
  // Asked before the request, after the head, then before each chunk: the first chunk is in and
  // the rest is held at the point, so fake time may pass.
  ASSERT_TRUE(until([&] { return transport->checks >= 3 || running.done(); }));
  // These 400 ms are the whole measured time: the clock stood still before, and it stands still
  // again while the rest arrives.
  clock.advance(std::chrono::milliseconds(400));
  point->releaseAll();
  const auto props = await(running);
  ASSERT_TRUE(props);
  EXPECT_EQ(ending(props), (std::pair<std::string, std::string>{"ok", ""})) << props->dump();
  EXPECT_EQ((*props)["service_id"], 12);
  EXPECT_EQ((*props)["via"], "tunnel");
  EXPECT_EQ((*props)["trigger"], "agent");
  EXPECT_EQ((*props)["request_id"], 7);
  // The whole body is reported here, first chunk included, although the speed leaves that chunk
  // out.
  EXPECT_EQ((*props)["bytes_down"], 5242880);
  EXPECT_EQ((*props)["down_kbps"], 104530) << "(5,242,880 - 16,384) x 8 / 400, rounded";
  EXPECT_EQ((*props)["loss_pct"], 0);
  EXPECT_EQ(events.size(), 1u);
  // One release for the one lease, even though the run succeeded.
  EXPECT_EQ(sent("DELETE", kReleaseRoute), 1u);
  EXPECT_FALSE(stored()) << "the journal is clear";
}

TEST_F(SpeedTestRunnerTest, PropertiesFollowTheMeasures) {
  SpeedTestMeasures m;
  m.result = "ok";
  // Sorted, these are 12, 18 and 30, so the middle value 18 is the round trip. The jitter follows
  // the order of arrival: the steps are 18 and 12, with a mean of 15.
  m.roundTrips = {12, 30, 18};
  m.probesSent = 3;
  auto props = SpeedTestRunner::buildProps(request(), m);
  EXPECT_EQ(props["rtt_ms"], 18);
  EXPECT_EQ(props["jitter_ms"], 15);
  EXPECT_EQ(props["loss_pct"], 0);
  // One answer and two losses out of three sent give 66.7, rounded to 67. With a single round trip
  // there is no step between neighbours, so the jitter is left out rather than given as 0.
  m.roundTrips = {20};
  m.probesLost = 2;
  props = SpeedTestRunner::buildProps(request(), m);
  EXPECT_EQ(props["loss_pct"], 67);
  EXPECT_FALSE(props.contains("jitter_ms"));
  // One byte under the smallest sample that earns a speed. The total is larger, which shows that
  // the measured bytes decide. With 262,144 the speed is 262,144 x 8 / 1000 = 2097.152, rounded to
  // 2097.
  m.download = SpeedDownload{262143 + 10, 262143, std::chrono::seconds(1), false};
  EXPECT_FALSE(SpeedTestRunner::buildProps(request(), m).contains("down_kbps"));
  m.download->measuredBytes = 262144;
  EXPECT_EQ(SpeedTestRunner::buildProps(request(), m)["down_kbps"], 2097);
  std::vector<std::string> keys;
  // Kept in a variable because items() refers to the object, which must outlive the loop. The key
  // order is part of the check, and an ordered object preserves it.
  const auto full = SpeedTestRunner::buildProps(request(), m);
  for (const auto& [key, value] : full.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"service_id", "protocol", "network", "via", "trigger",
                                            "region", "result", "down_kbps", "bytes_down",
                                            "elapsed_ms", "rtt_ms", "loss_pct", "request_id"}));
}

TEST_F(SpeedTestRunnerTest, AShortSampleFailsWithoutASpeed) {
  // One lost probe of eight is 12.5 percent, reported as 13.
  transport->pings = {12, 30, 18, std::nullopt, 20, 20, 20, 20};
  transport->scripted = SpeedDownload{262143 + 1000, 262143, std::chrono::seconds(2), false};
  const auto props = await(start());
  EXPECT_EQ(ending(props), (std::pair<std::string, std::string>{"failed", "short_sample"}));
  EXPECT_FALSE(props->contains("down_kbps"));
  EXPECT_EQ((*props)["loss_pct"], 13);
  // A failed measurement still gives its lease back.
  EXPECT_EQ(sent("DELETE", kReleaseRoute), 1u);
}

TEST_F(SpeedTestRunnerTest, NoRequestForABadRegionOrADownTunnel) {
  // Both callbacks are empty, so a bad region has to end the run without needing an answer from
  // either. An underscore and a capital letter are both refused; neither is corrected.
  auto badRegion = runner->run(request("fi_hel"), {}, {});
  EXPECT_EQ(ending(await(badRegion)),
            (std::pair<std::string, std::string>{"no_lease", "region_unknown"}));
  auto capital = runner->run(request("Fi-hel"), {}, {});
  EXPECT_EQ(ending(await(capital)).second, "region_unknown");
  tunnelUp = false;
  EXPECT_EQ(ending(await(start())), (std::pair<std::string, std::string>{"no_vpn", "vpn_down"}));
  // None of the three runs reached the backend, so there was no lease to release either.
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(SpeedTestRunnerTest, ALeaseAnsweredLateTimesOutAndIsStillReleased) {
  // The reservation answers only when the test says so; its release is the real one.
  Completer<nlohmann::json> answer;
  SpeedTestRunnerDeps deps = SpeedTestRunnerDeps::defaults();
  deps.deviceId = [] { return readyTask(std::string(kLeaseDevice)); };
  deps.newTransport = [this] { return transport; };
  deps.record = [this](const nlohmann::ordered_json& props) { events.push_back(props); };
  // The completer is captured by copy, and completing the test's own copy still ends this task.
  // The cancel token is ignored, so the reservation stays open however the run reacts.
  deps.reserve = [answer](std::string, std::string, CancelToken, AccountRequestScope,
                          std::function<bool()>) { return answer.future(); };
  runner = std::make_shared<SpeedTestRunner>(deps);
  auto running = start();
  // The time limit for the lease has passed, but the run stays open: if a lease still comes, its
  // id is needed to release it.
  clock.advance(std::chrono::seconds(20));
  EXPECT_FALSE(running.done()) << "waits on for the lease only to give it back";
  // Only the id and the token are sent, with no URL or certificate. That would not do for a
  // measurement, but it is enough to release the lease.
  answer.complete(nlohmann::json{{"id", std::string(32, 'a')}, {"token", std::string(64, 'b')}});
  const auto props = await(running);
  EXPECT_EQ(ending(props), (std::pair<std::string, std::string>{"timeout", "lease_timeout"}));
  const auto releases = backend->requests("DELETE", kReleaseRoute);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].json()["id"], std::string(32, 'a'));
}

TEST_F(SpeedTestRunnerTest, ALeaseThatNeverComesIsGivenUpAfterTheGrace) {
  Completer<nlohmann::json> answer;
  CancelToken seen;
  SpeedTestRunnerDeps deps = SpeedTestRunnerDeps::defaults();
  deps.deviceId = [] { return readyTask(std::string(kLeaseDevice)); };
  deps.newTransport = [this] { return transport; };
  deps.record = [this](const nlohmann::ordered_json& props) { events.push_back(props); };
  deps.reserve = [answer, &seen](std::string, std::string, CancelToken token, AccountRequestScope,
                                 std::function<bool()>) {
    // Keeps the token so the test can read later why the reservation was cancelled. The variable
    // is held by reference, and the run is awaited before it goes out of scope.
    seen = token;
    return answer.future();
  };
  runner = std::make_shared<SpeedTestRunner>(deps);
  auto running = start();
  // In the test above the run was still waiting after 20 s; by 45 s it has stopped. The
  // reservation is cancelled with a reason of its own, and nothing is released because no id ever
  // arrived.
  clock.advance(std::chrono::seconds(45));
  const auto props = await(running);
  EXPECT_EQ(ending(props).second, "lease_timeout");
  EXPECT_EQ(seen.reason(), std::optional<std::string>("speed_test_lease_timeout"));
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(SpeedTestRunnerTest, ACancelDuringTheDownloadAbortsReleasesAndRecordsWhileOwned) {
  transport->pings = {10, 10, 10, 10, 10, 10, 10, 10};
  transport->holdDownload = true;
  auto running = start();
  // Waits until the lease has been requested and the last scripted probe taken, which leaves the
  // held download as the only thing the run can wait for.
  ASSERT_TRUE(until([&] {
    return sent("POST", "/speed-check/recoverable-lease-v1") == 1 && transport->pings.empty();
  }));
  // Cancelling reaches the transport's close(), which fails the held download. The lease is
  // released and the event recorded all the same.
  runner->cancel();
  const auto props = await(running);
  EXPECT_EQ(ending(props), (std::pair<std::string, std::string>{"aborted", "cancelled"}));
  EXPECT_EQ(sent("DELETE", kReleaseRoute), 1u);
  EXPECT_EQ(events.size(), 1u);

  // The first transport cannot serve again: its held download is already completed and its probes
  // are used up.
  transport = std::make_shared<CountingTransport>();
  transport->pings = {10, 10, 10, 10, 10, 10, 10, 10};
  transport->holdDownload = true;
  auto second = start();
  ASSERT_TRUE(until([&] { return transport->pings.empty(); }));
  // Must change before the cancel, so that the run already finds its owner gone when it ends. It
  // then returns nothing and records no event, and the count stays at 1.
  current = false;
  runner->cancel();
  EXPECT_EQ(await(second), std::nullopt) << "its owner is gone";
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(SpeedTestRunnerTest, ATimeOutEndingACancelledDownloadStaysATimeOut) {
  struct Case {
    HttpErrorKind kind;
    std::pair<std::string, std::string> ending;
  };
  // Both rows cancel the run and differ only in how the download fails. A receive timeout keeps
  // its own ending, while a broken connection is taken as the effect of the cancel.
  const Case cases[] = {{HttpErrorKind::receiveTimeout, {"timeout", "time_cap"}},
                        {HttpErrorKind::connectionError, {"aborted", "cancelled"}}};
  for (const auto& c : cases) {
    // A fresh transport per row, because a completed hold cannot be used again.
    transport = std::make_shared<CountingTransport>();
    transport->pings = {10, 10, 10, 10, 10, 10, 10, 10};
    transport->holdDownload = true;
    ErrorCause cause;
    cause.kind = CauseKind::Socket;
    transport->closeError =
        std::make_exception_ptr(HttpClientError(c.kind, nullptr, cause, "download"));
    auto running = start();
    ASSERT_TRUE(until([&] { return transport->pings.empty(); }));
    runner->cancel();
    EXPECT_EQ(ending(await(running)), c.ending);
  }
}

}  // namespace
}  // namespace quelvo::testing

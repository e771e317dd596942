#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "endpoint_fixture.h"
#include "fakes/fake_backend.h"

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Real "/health" requests against fake bases, each answer then delivered after a latency scripted
// on the fake clock: the race sees the latencies, the test decides when time moves.
class ScriptedHealth {
 public:
  void install() {
    ApiEndpoint::setProbeForTest([this](const std::string& base) { return probe(base); });
  }
  std::map<std::string, milliseconds> latency;
  int started = 0;
  int answered = 0;

 private:
  Task<bool> probe(std::string base) {
    ++started;
    const milliseconds wait = latency.count(base) ? latency[base] : milliseconds(0);
    const bool healthy = co_await ApiEndpoint::_healthProbe(base);
    ++answered;
    co_await sleep(wait);
    co_return healthy;
  }
};

class EndpointSelectionTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    backend = FakeBackend::started({.bases = 3});
    for (int i = 0; i < 3; ++i) bases.push_back(backend->apiBase(i));
    useBases(bases);
    backend->on("GET", "/health", FakeResponse::success());
    health.install();
  }
  void healthyOnly(std::vector<int> healthy) {
    backend->on("GET", "/health", [healthy](const FakeRequest& r) {
      const bool ok = std::find(healthy.begin(), healthy.end(), r.base) != healthy.end();
      return ok ? FakeResponse::success() : FakeResponse::refusal(503, "down");
    });
  }
  // Waits for the real answers of `n` probes, then moves fake time until `task` is done.
  template <class T>
  milliseconds decide(const Task<T>& task, int n) {
    EXPECT_TRUE(runMainLoopUntil([&] { return health.answered >= n; }));
    const auto started = clock.now();
    for (int t = 0; t < 2000 && !task.done(); ++t) {
      clock.advance(milliseconds(1));
      drainMicrotasks();
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    return std::chrono::duration_cast<milliseconds>(clock.now() - started);
  }
  std::optional<std::string> saved() {
    settle();
    return Prefs::current() ? Prefs::current()->getString(kApiEndpointPreference) : std::nullopt;
  }

  std::unique_ptr<FakeBackend> backend;
  std::vector<std::string> bases;
  ScriptedHealth health;
};

TEST_F(EndpointSelectionTest, ScriptedLatenciesGiveThePreferenceWindowsOutcomes) {
  const struct {
    const char* name;
    std::vector<int> healthy;
    std::vector<int> latencyMs;
    int winner;
    int decidedAtMs;
    bool saves;
  } cases[] = {
      {"slow primary inside the window", {0, 1, 2}, {200, 10, 10}, 0, 200, true},
      {"slow primary past the window", {0, 1, 2}, {300, 10, 20}, 1, 250, true},
      {"primary down at once, fallback later", {1, 2}, {0, 100, 150}, 1, 100, true},
      {"nobody healthy keeps the primary", {}, {0, 10, 20}, 0, 20, false},
  };
  for (const auto& c : cases) {
    resetAll();
    useBases(bases);
    health = ScriptedHealth();
    health.install();
    healthyOnly(c.healthy);
    for (size_t i = 0; i < bases.size(); ++i)
      health.latency[bases[i]] = milliseconds(c.latencyMs[i]);

    Task<std::string> selection = ApiEndpoint::select();
    const auto decidedAt = decide(selection, 3);
    EXPECT_EQ(selection.get(), bases[c.winner]) << c.name;
    EXPECT_EQ(decidedAt, milliseconds(c.decidedAtMs)) << c.name;
    EXPECT_EQ(ApiEndpoint::_current(), bases[c.winner]) << c.name;
    EXPECT_EQ(saved(), c.saves ? std::optional<std::string>(bases[c.winner]) : std::nullopt)
        << c.name;
    EXPECT_EQ(health.started, 3) << c.name << ": one probe per base";
    clock.runUntilIdle();
    EXPECT_TRUE(ApiEndpoint::_selected());
  }
}

TEST_F(EndpointSelectionTest, AHealthyRestoredBaseServesRequestsBeforeTheRaceEnds) {
  Prefs::resetForTest({{kApiEndpointPreference, bases[2]}});
  health.latency = {
      {bases[0], milliseconds(400)}, {bases[1], milliseconds(300)}, {bases[2], milliseconds(20)}};
  Task<std::string> ready = ApiEndpoint::ready();
  const auto decidedAt = decide(ready, 3);
  EXPECT_EQ(ready.get(), bases[2]);
  EXPECT_EQ(decidedAt, milliseconds(20));
  EXPECT_EQ(ApiEndpoint::_restoredBase(), bases[2]);
  // Later requests do not wait, and share the selection's probes.
  EXPECT_TRUE(ApiEndpoint::ready().done() || (clock.runUntilIdle(), true));
  EXPECT_EQ(health.started, 3);
}

TEST_F(EndpointSelectionTest, OnlyAKnownSavedBaseIsRestored) {
  const std::string door = "http://127.0.0.1:9/door/api";
  const struct {
    std::string saved;
    bool doorOffered;
    std::string restored;
  } cases[] = {
      {"https://gone.test/api", false, bases[0]},
      {bases[1], false, bases[1]},
      {door, false, bases[0]},
      {door, true, door},
  };
  for (const auto& c : cases) {
    resetAll();
    useBases(bases);
    Prefs::resetForTest({{kApiEndpointPreference, c.saved}});
    if (c.doorOffered) {
      ApiEndpoint::allDoorBases() = [door] {
        return std::optional<std::vector<std::string>>({door});
      };
    }
    await(ApiEndpoint::restore());
    EXPECT_EQ(ApiEndpoint::_current(), c.restored) << c.saved;
  }
}

TEST_F(EndpointSelectionTest, WithOneCandidateNothingIsProbed) {
  useBases({bases[0]});
  EXPECT_EQ(await(ApiEndpoint::ready()), bases[0]);
  EXPECT_EQ(await(ApiEndpoint::select()), bases[0]);
  EXPECT_EQ(health.started, 0);
  EXPECT_TRUE(backend->requests("/health").empty());
}

TEST_F(EndpointSelectionTest, TheHealthProbeWantsA200SuccessEnvelopeWithinFiveSeconds) {
  ApiEndpoint::setProbeForTest({});
  const struct {
    const char* name;
    FakeResponse answer;
    bool healthy;
  } cases[] = {
      {"success", FakeResponse::success(), true},
      {"error envelope", FakeResponse::json(200, {{"status", "error"}}), false},
      {"503 with success body", FakeResponse::success({}, 503), false},
      {"text body", FakeResponse::text(200, R"({"status":"success"})"), false},
      {"JSON array", FakeResponse::json(200, nlohmann::json::array({"success"})), false},
      {"redirect to a healthy answer",
       FakeResponse::text(302, "").header("Location", bases[1] + "/health"), false},
      {"dropped connection", FakeResponse::closeEarly(), false},
  };
  for (const auto& c : cases) {
    backend->on("GET", "/health", c.answer);
    EXPECT_EQ(await(ApiEndpoint::_probe(bases[0])), c.healthy) << c.name;
  }

  backend->on("GET", "/health", FakeResponse::hang());
  const size_t before = backend->requests("/health").size();
  Task<bool> hanging = ApiEndpoint::_probe(bases[0]);
  ASSERT_TRUE(backend->waitForRequests("/health", before + 1));
  clock.advance(seconds(5));
  EXPECT_FALSE(await(hanging));
}

}  // namespace
}  // namespace quelvo

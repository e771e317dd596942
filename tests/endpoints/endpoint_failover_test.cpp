/*
 * Follows a base failure from the report to the adopted and saved replacement. The first fixture
 * answers health probes by hand on a fake clock, which lets a test decide how selections and
 * fail-overs overlap and when a failed base's mark runs out. The second sends real requests to a
 * local fake backend with three bases, to see the client and the fail-over work together. Both
 * read the outcome from ApiEndpoint's shared state and from the stored preference.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "endpoint_fixture.h"
#include "fakes/fake_backend.h"
#include "hand_probes.h"

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeResponse;
using std::chrono::seconds;

constexpr const char* kA = "https://a.test/api";
constexpr const char* kB = "https://b.test/api";
constexpr const char* kC = "https://c.test/api";

class FailoverTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    useBases({kA, kB, kC});
    // Has to be in place before a selection or fail-over starts, as the tests count and answer the
    // probes through it.
    probes.install();
  }
  // Settles first, because the preference may be written after the switch itself has finished.
  std::optional<std::string> saved() {
    settle();
    return Prefs::current() ? Prefs::current()->getString(kApiEndpointPreference) : std::nullopt;
  }
  testing::HandProbes probes;
};

TEST_F(FailoverTest, AFailedBaseIsSkippedFor900sAndAStaleReportAnswersTheCurrentBase) {
  Task<std::optional<std::string>> first = ApiEndpoint::switchAfterFailure(kA);
  // C's probe is left open: A is marked and not probed, so B is the highest base in the round and
  // wins without waiting.
  probes.answer(kB, true);
  clock.runUntilIdle();
  EXPECT_EQ(first.get(), kB);
  EXPECT_EQ(ApiEndpoint::_current(), kB);
  EXPECT_EQ(saved(), kB);

  // B fails within A's mark: A is not probed again, C is.
  clock.advance(seconds(899));
  EXPECT_FALSE(ApiEndpoint::isAllowed(kA));
  Task<std::optional<std::string>> second = ApiEndpoint::switchAfterFailure(kB);
  EXPECT_EQ(probes.count[kA], 0);
  // Two probes of C are open now, one from each round; the flag answers the newer one, which the
  // second switch waits for.
  probes.answer(kC, true, /*latest=*/true);
  clock.runUntilIdle();
  EXPECT_EQ(second.get(), kC);

  // A late report for a base already left: no probe, the current base.
  const int64_t generation = ApiEndpoint::_generation();
  Task<std::optional<std::string>> stale = ApiEndpoint::switchAfterFailure(kB);
  clock.runUntilIdle();
  EXPECT_EQ(stale.get(), kC);
  // Even a stale report raises the generation by one, although it starts no probe and keeps the
  // base.
  EXPECT_EQ(ApiEndpoint::_generation(), generation + 1);
  // The single probe is the one of B from the first round.
  EXPECT_EQ(probes.count[kA] + probes.count[kB], 1);

  // A's mark expires at 900 s; a new selection probes it again.
  clock.advance(seconds(1));
  // 899 s plus 1 s reaches A's limit. B was marked at 899 s, so its own 900 s have barely begun.
  EXPECT_TRUE(ApiEndpoint::isAllowed(kA));
  EXPECT_FALSE(ApiEndpoint::isAllowed(kB));
  // Nobody awaits the result: the probes stay unanswered and only their start is counted.
  spawn(ApiEndpoint::select());
  clock.runUntilIdle();
  EXPECT_EQ(probes.count[kA], 1);

  // A failure of a base nobody knows changes nothing.
  Task<std::optional<std::string>> unknown = ApiEndpoint::switchAfterFailure("https://x.test/api");
  // Finished on return, before the clock runs, so an unknown base costs no probe round.
  EXPECT_TRUE(unknown.done());
  EXPECT_FALSE(unknown.get());
}

TEST_F(FailoverTest, WithoutAHealthyBaseTheFailedBaseStaysAndAnEmergencyDoorIsTried) {
  Task<std::optional<std::string>> lost = ApiEndpoint::switchAfterFailure(kA);
  probes.answer(kB, false);
  probes.answer(kC, false);
  clock.runUntilIdle();
  // An empty result tells the caller that there is nowhere to go, and the current base is left
  // alone.
  EXPECT_FALSE(lost.get());
  EXPECT_EQ(ApiEndpoint::_current(), kA);

  const std::string door = "https://door.test/api";
  ApiEndpoint::fallbackDoorBases() = [door] {
    // kB is both a door and a candidate, to show that the door round leaves out what was just
    // probed.
    return std::optional<std::vector<std::string>>({door, kB});
  };
  // Lets A's mark from the first failure run out, so the second report starts from an unmarked
  // base.
  clock.advance(seconds(900));
  Task<std::optional<std::string>> rescued = ApiEndpoint::switchAfterFailure(kA);
  probes.answer(kB, false);
  probes.answer(kC, false);
  clock.runUntilIdle();
  // One probe of B in each of the two rounds, none added by the door list.
  EXPECT_EQ(probes.count[kB], 2) << "a door that is a candidate is not probed twice";
  // Doors are a second stage: this probe exists only after the candidates have answered unhealthy.
  probes.answer(door, true);
  clock.runUntilIdle();
  EXPECT_EQ(rescued.get(), door);
  EXPECT_EQ(ApiEndpoint::originClass(door + "/x"), "door");
}

TEST_F(FailoverTest, ASelectionOvertakenByAFailoverEndsWithoutAdopting) {
  Task<std::string> selection = ApiEndpoint::select();
  clock.runUntilIdle();
  ASSERT_EQ(probes.count[kA], 1);
  Task<std::optional<std::string>> failover = ApiEndpoint::switchAfterFailure(kA);
  // The selection's own probe of B is still open, so the newer one has to be named.
  probes.answer(kB, true, /*latest=*/true);  // the fail-over's own probe of B
  clock.runUntilIdle();
  EXPECT_EQ(failover.get(), kB);

  // These answer the selection's older probes. By themselves they would make C the winner, but the
  // fail-over has meanwhile moved on to B.
  probes.answer(kA, false);
  probes.answer(kB, false);
  probes.answer(kC, true);  // would win the selection
  clock.runUntilIdle();
  // The overtaken run returns the base now in use, not the one its own probes favoured.
  EXPECT_EQ(selection.get(), kB);
  EXPECT_EQ(ApiEndpoint::_current(), kB);
  EXPECT_EQ(saved(), kB);
}

TEST_F(FailoverTest, AnOwnedSelectionAdoptsAndSavesOnlyWhileItsOwnerHolds) {
  bool owner = false;
  // Ownership is checked before probing: without it the current base comes back and no probe
  // starts.
  EXPECT_EQ(await(ApiEndpoint::select([&] { return owner; })), kA);
  EXPECT_TRUE(probes.count.empty());

  owner = true;
  Task<std::string> run = ApiEndpoint::select([&] { return owner; });
  clock.runUntilIdle();
  probes.answer(kA, false);
  // Ownership is lost between two answers. B would now win, yet the run returns A, saves nothing
  // and does not count as a selection.
  owner = false;
  probes.answer(kB, true);
  probes.answer(kC, true);
  clock.runUntilIdle();
  EXPECT_EQ(run.get(), kA);
  EXPECT_EQ(saved(), std::nullopt);
  EXPECT_FALSE(ApiEndpoint::_selected());

  owner = true;
  Task<std::string> kept = ApiEndpoint::select([&] { return owner; });
  clock.runUntilIdle();
  probes.answer(kA, false);
  probes.answer(kB, true);
  clock.runUntilIdle();
  // The same answers with the owner still holding: B is adopted and saved, and C's open probe is
  // not needed.
  EXPECT_EQ(kept.get(), kB);
  EXPECT_EQ(saved(), kB);
  EXPECT_TRUE(ApiEndpoint::_selected());
}

// The whole road: requests of the backend client find their base gone and move together.
class PipelineFailoverTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    // One backend serves three base addresses; the index in r.base tells which of them a request
    // reached.
    backend = FakeBackend::started({.bases = 3});
    for (int i = 0; i < 3; ++i) bases.push_back(backend->apiBase(i));
    useBases(bases);
    backend->on("GET", "/health", FakeResponse::success());
    backend->on("GET", "/services/active", FakeResponse::success());
    ApiEndpoint::installHooks();
    ReconnectHold::installHooks();
  }
  size_t healthOn(int base) {
    size_t n = 0;
    // The comparison adds one for each request that arrived at the given base.
    for (const auto& r : backend->requests("/health")) n += r.base == base;
    return n;
  }
  std::unique_ptr<FakeBackend> backend;
  std::vector<std::string> bases;
};

TEST_F(PipelineFailoverTest, TwoSimultaneousFailuresShareOneSwitchAndTheChoiceIsSaved) {
  EXPECT_EQ(await(ApiEndpoint::select()), bases[0]);
  // The winner may be known before the other probes arrive. Counting earlier would charge those
  // late arrivals to the fail-over round.
  ASSERT_TRUE(backend->waitForRequests("/health", 3));  // the selection probed every base
  const size_t probesBefore = healthOn(1) + healthOn(2);
  backend->setBaseDown(0, true);

  // Both requests are started before either is awaited, so they meet the same dead base and must
  // share the switch.
  Task<HttpResponse> one = MyAPI::_client().get(bases[0] + "/services/active", MyAPI::_options());
  Task<HttpResponse> two =
      MyAPI::_client().get(bases[0] + "/services/active?n=2", MyAPI::_options());
  EXPECT_EQ(await(one).status, 200);
  EXPECT_EQ(await(two).status, 200);

  const auto served = backend->requests("/services/active");
  // The down base saw both (and dropped them); the next base answered both.
  ASSERT_EQ(served.size(), 4u);
  // Two of the four entries are the dropped attempts on base 0, the other two their repeats on
  // base 1.
  EXPECT_EQ(std::count_if(served.begin(), served.end(), [](const auto& r) { return r.base == 1; }),
            2);
  // The round's probes run side by side; the first answer wins while the other may still be on
  // its way to the backend.
  const auto probed = [&] { return healthOn(1) + healthOn(2) - probesBefore; };
  // Waits for at least two probes, then settles and checks for exactly two, one each on bases 1
  // and 2. A second round would have time to show up and raise the count.
  EXPECT_TRUE(runMainLoopUntil([&] { return probed() >= 2; }));
  settle();
  EXPECT_EQ(probed(), 2u) << "one probe round";
  EXPECT_EQ(ApiEndpoint::_current(), bases[1]);
  settle();
  EXPECT_EQ(Prefs::current()->getString(kApiEndpointPreference), bases[1]);
  // The failed base stays marked after the switch, so it is not picked again straight away.
  EXPECT_FALSE(ApiEndpoint::isAllowed(bases[0]));
}

}  // namespace
}  // namespace quelvo

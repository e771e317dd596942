// The trial runtime: one build per process over the test world, bounded in time, and built
// again after a failure.
#include "features/nopay/home/nopay_runtime.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "services/startup/client_identity.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using std::chrono::seconds;

// The installed engine and the setup source are process-wide, so they are reset before and after
// each test. The destructor's body runs while world still exists, so an engine built over it is
// dropped first.
class NopayRuntimeTest : public ::testing::Test {
 protected:
  NopayRuntimeTest() {
    Nopay::resetForTest();
    NopayRuntime::resetForTest();
  }
  ~NopayRuntimeTest() override {
    NopayRuntime::resetForTest();
    Nopay::resetForTest();
  }

  // The source counts its calls, which lets a test tell a shared build from a repeated one. It
  // captures this and must not be used after the fixture is gone.
  NopayRuntime::SetupSource worldSetup() {
    return [this](std::string) {
      ++builds;
      return readyTask(nopayTestSetup(
          world, [] { return std::vector<NetworkInterface>{}; }, [] { return std::string(); }));
    };
  }
  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(world.finish(task));
    return task.get();
  }

  NopayTestWorld world;
  int builds = 0;
};

TEST_F(NopayRuntimeTest, TwoCallsShareOneBuildAndTheFirstLanguageHolds) {
  NopayRuntime::setSetupForTest(worldSetup());
  Task<NopayEngine*> first = NopayRuntime::ensure("de");
  // Asked before the first call has been pumped to its end, so the two overlap. The second must
  // join the running build, and its "fr" is ignored.
  Task<NopayEngine*> second = NopayRuntime::ensure("fr");
  NopayEngine* engine = finish(first);
  EXPECT_EQ(finish(second), engine);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(&Nopay::engine(), engine);
  // One change means the engine was installed once, although two callers were waiting for it.
  EXPECT_EQ(Nopay::changed().value(), 1);
  auto* live = dynamic_cast<NopayLiveEngine*>(engine);
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->_language(), "de");
  // Later calls, whatever their language, answer the same engine without building.
  EXPECT_EQ(finish(NopayRuntime::ensure("it")), engine);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(live->_language(), "de");
  EXPECT_EQ(live->view().stage, NopayHomeStage::hidden);
}

TEST_F(NopayRuntimeTest, ABuildThatNeverEndsGivesUpAtFifteenSecondsAndTheNextCallBuildsAgain) {
  Completer<NopayTrialSetup> never;
  // The lambda holds a copy of the completer that shares its state with the local one, so
  // completing never further down ends the very future this build waits on.
  NopayRuntime::setSetupForTest([never](std::string) { return never.future(); });
  NopayEngineOff* inert = dynamic_cast<NopayEngineOff*>(&Nopay::engine());
  ASSERT_NE(inert, nullptr);
  Task<NopayEngine*> hanging = NopayRuntime::ensure("en");
  // At 14 seconds the call must still be waiting; the one second added below brings it to the
  // limit of 15.
  world.advance(seconds(14));
  world.pump([] { return true; });
  EXPECT_FALSE(hanging.done());
  world.advance(seconds(1));
  EXPECT_EQ(finish(hanging), inert);
  EXPECT_EQ(&Nopay::engine(), inert);
  // Giving up installs nothing, so nobody is told of a change and the inert engine stays.
  EXPECT_EQ(Nopay::changed().value(), 0);

  NopayRuntime::setSetupForTest(worldSetup());
  NopayEngine* built = finish(NopayRuntime::ensure("en"));
  EXPECT_NE(built, inert);
  EXPECT_NE(dynamic_cast<NopayLiveEngine*>(built), nullptr);
  EXPECT_EQ(&Nopay::engine(), built);
  // The hung build ending late, with a setup that would build, stops there: no second outbox
  // (events sent twice, a saved outbox overwritten), nothing installed.
  LogCapture log;
  int lateOutboxes = 0;
  NopayTrialSetup late = nopayTestSetup(
      world, [] { return std::vector<NetworkInterface>{}; }, [] { return std::string(); });
  // The original factory is copied into make before the member is replaced, so the wrapper counts
  // the call and then runs the old one instead of calling itself.
  late.makeEvents = [&lateOutboxes, make = late.makeEvents](const NopayClock& clock,
                                                            NopayEvents::Post post) {
    ++lateOutboxes;
    return make(clock, std::move(post));
  };
  never.complete(std::move(late));
  // Waits for either outcome, so an outbox built by mistake also ends the wait and is caught by
  // the next check.
  EXPECT_TRUE(
      world.pump([&] { return log.contains("a late trial build stopped") || lateOutboxes > 0; }));
  EXPECT_EQ(lateOutboxes, 0);
  EXPECT_TRUE(log.contains("a late trial build stopped"));
  EXPECT_EQ(&Nopay::engine(), built);
}

TEST_F(NopayRuntimeTest, AFailedBuildLeavesTheInertEngineAndIsForgotten) {
  int tries = 0;
  // Throws from the call itself, before there is a task to wait on. The runtime must turn this
  // into the inert engine as well.
  NopayRuntime::setSetupForTest([&tries](std::string) -> Task<NopayTrialSetup> {
    ++tries;
    throw std::runtime_error("no keyring");
  });
  NopayEngine& inert = Nopay::engine();
  EXPECT_EQ(finish(NopayRuntime::ensure("en")), &inert);
  EXPECT_EQ(finish(NopayRuntime::ensure("en")), &inert);
  // Two tries for two calls: a failed build is not remembered, so the second call runs the source
  // again.
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(&Nopay::engine(), &inert);
}

TEST_F(NopayRuntimeTest, TheDesktopBuildTellsTheBackendItsPlatformVersionAndChannel) {
  // The client info as the desktop reads it: identity, install channel and system name.
  NopayRuntime::setSetupForTest([this](std::string) {
    NopayTrialSetup setup = nopayTestSetup(
        world, [] { return std::vector<NetworkInterface>{}; }, [] { return std::string(); });
    // With no client info in the setup, the runtime has to gather it itself, and the headers
    // checked below then come from the real lookup and not from test values.
    setup.info.reset();
    return readyTask(std::move(setup));
  });
  auto* live = dynamic_cast<NopayLiveEngine*>(finish(NopayRuntime::ensure("pt")));
  ASSERT_NE(live, nullptr);
  EXPECT_TRUE(finish(live->offerAvailable()));
  // The headers are read from the request the fake backend received, so the check covers the whole
  // way from the identity to the wire.
  const auto offers = world.backend.requests("/nopay/offer");
  ASSERT_FALSE(offers.empty());
  EXPECT_EQ(offers.back().header("X-Client-Platform"), "linux");
  EXPECT_EQ(offers.back().header("X-Client-Install"), "unknown");
  EXPECT_EQ(offers.back().header("X-Client-Version"), ClientIdentity::version());
  EXPECT_EQ(live->_language(), "pt");
}

}  // namespace
}  // namespace quelvo::testing

// The B/C live model over the real trial: the fake trial backend on loopback, the fake daemon's
// trial methods, on the fake clock.
#include "features/nopay/flow_bc/nopay_bc_live.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "features/nopay/home/nopay_live_engine.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::seconds;

// Each test gets its own fake world with a five-minute trial and a runtime on top of it. The flow
// is chosen when the fixture is built, C by default, because the world takes its options in its
// constructor.
class NopayBcLiveTest : public ::testing::Test {
 protected:
  explicit NopayBcLiveTest(std::string flow = "C") : world(options(std::move(flow))) {}
  // Static because it is called from the constructor's initializer list, before any member exists.
  static fakes::FakeNopayOptions options(std::string flow) {
    fakes::FakeNopayOptions o;
    o.flow = std::move(flow);
    o.minutes = 5;
    return o;
  }

  // Must stay above rt: the runtime is built from the world, and members are destroyed in reverse
  // order, so the runtime goes first.
  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayLiveEngine& e() { return rt->engine(); }
  NopayBcLive& bc() { return e().bc(); }

  // Moves the fake clock until the task is done, for at most 600 s, and then hands back its
  // result. Nothing advances by itself on this clock, so a task that isn't pumped would never end.
  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), Duration(1)));
    return task.get();
  }
  // The same for tasks without a value; their get is still called at the end.
  void finish(const Task<void>& task) {
    EXPECT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), Duration(1)));
    task.get();
  }
  // The common first step of the tests that need a running trial. The ASSERT needs a function that
  // returns void, and a failure leaves this helper only, not the test that called it.
  void started() {
    const NopayStartResult result = finish(e().start("attempt-1", false));
    ASSERT_EQ(result.kind, NopayStartResultKind::connected);
  }
  // The server reports the trial ended in session 1; the controller reads it.
  void endOnServer(const NopayJson& extra) {
    // Begins with the trial's present status and overlays the end; extra is applied last, so a
    // test can add or replace any field. The handler keeps its own copy and gives the same answer
    // to later requests. The fake trial itself isn't changed, which is why tests that go on to
    // reconnect also call setState.
    NopayJson status = world.trial->status();
    status["state"] = "ended";
    status["active"] = false;
    status["end_reason"] = "expired";
    status["session_no"] = 1;
    for (const auto& [key, value] : extra.items()) status[key] = value;
    world.backend.on("GET", "/nopay/status", [status](const FakeRequest&) {
      return FakeResponse::success({{"status", status}});
    });
    finish(rt->controller->refreshStatus());
  }
  bool hasError(const std::string& where) {
    // An event without a "where" reads as empty text and so matches no real place.
    for (const NopayJson& p : rt->events->named("nopay_error"))
      if (p.value("where", "") == where) return true;
    return false;
  }
};

// The fixture is created without arguments, so each other flow needs a small class of its own.
class NopayBcLiveFlowATest : public NopayBcLiveTest {
 protected:
  NopayBcLiveFlowATest() : NopayBcLiveTest("A") {}
};

class NopayBcLiveFlowBTest : public NopayBcLiveTest {
 protected:
  NopayBcLiveFlowBTest() : NopayBcLiveTest("B") {}
};

TEST_F(NopayBcLiveTest, AnEmptyViewAndTheFeedsChecks) {
  // No minutes are passed, so the view takes the trial's own 5; the later call passes 10 and gets
  // 10.
  const NopayBcView empty = bc().view(NopayFlow::c, std::nullopt);
  EXPECT_EQ(empty.minutes, 5);
  EXPECT_EQ(empty.step, 0);
  EXPECT_FALSE(empty.stageSeconds);
  EXPECT_EQ(empty.stage2Minutes, 25);
  EXPECT_FALSE(empty.paused);
  EXPECT_TRUE(empty.checkMs.empty());
  EXPECT_FALSE(empty.stage2Open);
  EXPECT_FALSE(empty.speedMbps);

  // Fractions are cut, not rounded: 37.9 becomes 37 and 250.7 becomes 250. The foreign time is
  // text, "120", and is left out of checkMs even though its check passed.
  e().feed.log("nopay_checks_result", {{"run", "initial"},
                                       {"speed", {{"ok", true}, {"mbps", 37.9}, {"ms", 3000}}},
                                       {"foreign", {{"ok", true}, {"ms", "120"}}},
                                       {"video", {{"ok", true}, {"ms", 250.7}}}});
  const NopayBcView checked = bc().view(NopayFlow::c, 10);
  EXPECT_EQ(checked.speedMbps, 37);
  EXPECT_EQ(checked.minutes, 10);
  const std::map<NopayCheckCategory, int64_t> wantMs = {{NopayCheckCategory::video, 250},
                                                        {NopayCheckCategory::speed, 3000}};
  EXPECT_EQ(checked.checkMs, wantMs);
}

// A speed or a check time the backend sends that is no count is left out, never shown as one.
TEST_F(NopayBcLiveTest, AMalformedSpeedOrCheckTimeIsLeftOut) {
  // Counts end up as signed 64-bit numbers. The second value is 2^63, one above the largest of
  // these, and the largest unsigned number is a valid integer that still doesn't fit.
  const std::vector<std::pair<const char*, NopayJson>> bad = {
      {"far past 64 bits", 1e300},
      {"just past 64 bits", 9223372036854775808.0},
      {"the largest unsigned", std::numeric_limits<uint64_t>::max()},
      {"below zero", -5},
      {"not finite", std::numeric_limits<double>::infinity()},
      {"not a number", std::numeric_limits<double>::quiet_NaN()},
      {"text", "37"},
      {"a flag", true},
      {"null", nullptr},
      {"a list", NopayJson::array({37})},
  };
  // Each value goes in as the speed and as both check times, so one pass covers all the places
  // that read a number.
  for (const auto& [what, value] : bad) {
    SCOPED_TRACE(what);
    e().feed.log("nopay_checks_result", {{"run", "initial"},
                                         {"speed", {{"ok", true}, {"mbps", value}, {"ms", value}}},
                                         {"video", {{"ok", true}, {"ms", value}}}});
    const NopayBcView v = bc().view(NopayFlow::c, 10);
    EXPECT_FALSE(v.speedMbps);
    EXPECT_TRUE(v.checkMs.empty());
  }
  // The edges that are counts still read.
  e().feed.log("nopay_checks_result", {{"run", "initial"},
                                       {"speed", {{"ok", true}, {"mbps", 0}, {"ms", 0.99}}},
                                       {"video", {{"ok", true}, {"ms", 9.2e18}}}});
  // 0 is a real count and must not be taken for a missing one; 0.99 is cut to 0; 9.2e18 is just
  // under 2^63, about 9.223e18, and still fits.
  const NopayBcView edges = bc().view(NopayFlow::c, 10);
  EXPECT_EQ(edges.speedMbps, 0);
  const std::map<NopayCheckCategory, int64_t> wantMs = {
      {NopayCheckCategory::video, 9'200'000'000'000'000'000}, {NopayCheckCategory::speed, 0}};
  EXPECT_EQ(edges.checkMs, wantMs);
}

TEST_F(NopayBcLiveTest, AFlowCTrialIsMeasuredOnceAndTheHomeViewCarriesIt) {
  started();
  // The start returns before the speed is known, so the test has to wait for the measurement.
  ASSERT_TRUE(world.pumpMoving([&] { return bc().speedMbps.has_value(); }, seconds(30)));
  EXPECT_EQ(bc().speedMbps, 50);
  // Taken after the first result, so any growth during the five status refreshes below would mean
  // a second measurement.
  const size_t measured = rt->events->named("nopay_checks_result").size();
  for (int i = 0; i < 5; ++i) finish(rt->controller->refreshStatus());
  // Another measurement would have forgotten the speed as it started.
  EXPECT_EQ(bc().speedMbps, 50);
  EXPECT_EQ(rt->events->named("nopay_checks_result").size(), measured);
  ASSERT_TRUE(e().view().bc);
  EXPECT_EQ(e().view().bc->flow, NopayFlow::c);
}

TEST_F(NopayBcLiveTest, AResultArrivingAfterTheTrialChangedIsDropped) {
  started();
  // The id is set as soon as the trial has started, before its speed is measured; it ties the
  // coming result to this trial.
  ASSERT_TRUE(bc().speedTrialId);
  // Another trial took its place during the one-second wait.
  bc().speedTrialId = *bc().speedTrialId + 1;
  // The measurement still runs and still reports its event with run "change"; it is only the
  // storing of its speed that must not happen.
  const auto measured = [&] {
    for (const NopayJson& p : rt->events->named("nopay_checks_result"))
      if (p.value("run", "") == "change") return true;
    return false;
  };
  ASSERT_TRUE(world.pumpMoving(measured, seconds(10)));
  // One more turn after the event lets the waiting code finish. Without it the speed could be
  // empty simply because the result hadn't been handled yet.
  world.pump([] { return true; });
  EXPECT_FALSE(bc().speedMbps);
}

TEST_F(NopayBcLiveTest, FiveCustomChecksPerTrial) {
  started();
  // A text that is no address is turned down before it is counted, so all five checks remain.
  EXPECT_EQ(finish(bc().checkSite("not an address")).err, "address");
  EXPECT_EQ(bc().customChecksLeft(), 5);
  for (int i = 0; i < 5; ++i) {
    // The task is held unfinished for a moment to read the count while the check is under way: 4
    // left after the first call, 0 after the fifth.
    Task<NopayCheckResult> checking = bc().checkSite("example.org");
    EXPECT_EQ(bc().customChecksLeft(), 4 - i);  // counted as it starts
    finish(checking);
  }
  // The sixth call must be answered from the count alone, so the number of probes may not move.
  const size_t probes = world.head->probes();
  const NopayCheckResult sixth = finish(bc().checkSite("example.org"));
  EXPECT_EQ(sixth, (NopayCheckResult{false, 0, "limit"}));
  EXPECT_EQ(world.head->probes(), probes);
  // The count follows the trial id: another trial has five again.
  bc().customCheckTrialId = 7;
  EXPECT_EQ(bc().customChecksLeft(), 5);
}

TEST_F(NopayBcLiveTest, AGrantedEndedTrialReconnectsAsStage2WithoutExtending) {
  started();
  // The bonus is both granted and available. Granted decides: the extension has already been
  // given, so it isn't requested again.
  endOnServer({{"bonus_granted", true}, {"bonus_available", true}});
  ASSERT_TRUE(rt->controller->bonusWindowOpen());
  world.trial->setState("ended");
  const size_t connects = world.requests("/nopay/connect");
  // Both calls are made before either has finished. The second shares the first one's run, so both
  // answer true and there is a single new connect.
  Task<bool> first = bc().resumeStage2();
  Task<bool> second = bc().resumeStage2();
  EXPECT_TRUE(finish(first));
  EXPECT_TRUE(finish(second));
  EXPECT_EQ(world.backend.requests("/nopay/connect").size(), connects + 1);
  EXPECT_EQ(world.requests("/nopay/extend"), 0u);
  // The defaults passed to value differ from the expected ones, so a missing field fails the test
  // too. The quiz must not be sent again with stage 2.
  const NopayJson body = NopayJson::parse(world.backend.requests("/nopay/connect").back().body);
  EXPECT_EQ(body.value("n", 0), 201);
  EXPECT_FALSE(body.contains("quiz"));
  EXPECT_EQ(body.value("prepare", true), false);
  // This counts from the beginning of the test, so it takes in the first connection as well as the
  // stage-2 one.
  EXPECT_EQ(world.requests("/nopay/confirm"), 2u);
  EXPECT_FALSE(hasError("stage2"));
}

TEST_F(NopayBcLiveTest, AStage2ResumeWhileTheTrialRunsAnswersTrueWithoutConnecting) {
  started();
  // The connect made by started() is already in this number; the resume must add nothing to it.
  const size_t connects = world.requests("/nopay/connect");
  EXPECT_TRUE(finish(bc().resumeStage2()));
  EXPECT_EQ(world.requests("/nopay/connect"), connects);
  EXPECT_EQ(world.requests("/nopay/extend"), 0u);
}

TEST_F(NopayBcLiveTest, AnEndedTrialWithTheBonusOpenIsExtendedFirst) {
  started();
  // Available but not granted, unlike the test above, so the run must ask for the extension before
  // it can connect.
  endOnServer({{"bonus_available", true}});
  world.trial->setState("ended");
  ASSERT_TRUE(rt->controller->bonusWindowOpen());
  finish(bc().resumeStage2());
  EXPECT_EQ(world.requests("/nopay/extend"), 1u);
}

// A refused extension ends the run as a stage-2 error naming the refusal; nothing connects.
TEST_F(NopayBcLiveTest, ARefusedExtensionIsAStage2ErrorAndConnectsNothing) {
  started();
  endOnServer({{"bonus_available", true}});
  world.trial->setState("ended");
  ASSERT_TRUE(rt->controller->bonusWindowOpen());
  // The refusal's last argument is the code that the nopay_error event must carry below.
  world.backend.on("POST", "/nopay/extend", FakeResponse::refusal(409, "no", "wrong_state"));
  // Taken after the trial's own connect, so an equal number afterwards means that the refused run
  // stopped before connecting.
  const size_t connects = world.requests("/nopay/connect");
  EXPECT_FALSE(finish(bc().resumeStage2()));
  EXPECT_EQ(world.requests("/nopay/extend"), 1u);
  EXPECT_EQ(world.requests("/nopay/connect"), connects);
  const auto errors = rt->events->named("nopay_error");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().value("where", ""), "stage2");
  EXPECT_EQ(errors.back().value("err_code", ""), "wrong_state");
}

TEST_F(NopayBcLiveTest, AClosedWindowSendsOnlyTheStatusRequest) {
  started();
  // Read before the trial ends, because the end itself triggers the offer request that is waited
  // for below.
  const size_t offers = world.requests("/nopay/offer");
  endOnServer({{"bonus_available", false}});
  // A guest's expired trial asks once for the offer of its window: that is the end's request,
  // not the stage-2 run's, so it goes out before the count starts.
  ASSERT_TRUE(world.pumpMoving([&] { return world.requests("/nopay/offer") > offers; },
                               seconds(600), Duration(1)));
  world.backend.clearRequests();
  EXPECT_FALSE(finish(bc().resumeStage2()));
  size_t trialRequests = 0;
  // rfind with position 0 matches only at the start of the path, so it is a prefix test. One trial
  // request in total, together with one status request, leaves no room for another.
  for (const FakeRequest& r : world.backend.requests())
    trialRequests += r.path.rfind("/nopay/", 0) == 0 ? 1 : 0;
  EXPECT_EQ(world.requests("/nopay/status"), 1u);
  EXPECT_EQ(trialRequests, 1u);
}

TEST_F(NopayBcLiveFlowATest, PauseOnFlowASendsNothing) {
  started();
  // On flow A both calls still finish normally; they just send no heartbeat, and the home view has
  // no B/C block.
  finish(bc().pause(NopayHeartbeatCause::signin));
  finish(bc().resume());
  EXPECT_EQ(world.requests("/nopay/heartbeat"), 0u);
  EXPECT_FALSE(e().view().bc);
}

TEST_F(NopayBcLiveFlowBTest, APauseBeatsAndEndsAndIsNeverMeasured) {
  started();
  finish(bc().pause(NopayHeartbeatCause::checkout));
  EXPECT_EQ(world.requests("/nopay/heartbeat"), 1u);
  ASSERT_TRUE(e().view().bc);
  EXPECT_EQ(e().view().bc->pauseCause, NopayHeartbeatCause::checkout);
  EXPECT_TRUE(e().view().bc->paused);
  // The pause beats again every 30 s.
  EXPECT_TRUE(
      world.pumpMoving([&] { return world.requests("/nopay/heartbeat") >= 2u; }, seconds(61)));
  // The resume sends one last heartbeat that closes the pause. It repeats the cause given to
  // pause(), although resume() takes no argument.
  finish(bc().resume());
  const NopayJson last = NopayJson::parse(world.backend.requests("/nopay/heartbeat").back().body);
  EXPECT_EQ(last.value("phase", ""), "pause_end");
  EXPECT_EQ(last.value("cause", ""), "checkout");
  // Flow B never takes up a trial for measuring, so the id stays empty even though a trial ran.
  EXPECT_FALSE(bc().speedTrialId);
}

TEST_F(NopayBcLiveFlowBTest, StartWithQuizHandsTheStartToTheSessionAndCleansUp) {
  auto session = std::make_shared<NopayQuizSession>();
  // The task can't be finished here: it waits for the quiz, which the test has to play through the
  // session.
  Task<NopayStartResult> starting = bc().startWithQuiz(session, "attempt-q", false);
  ASSERT_TRUE(world.pumpMoving([&] { return session->isStarted(); }, seconds(60)));
  EXPECT_EQ(session->started->network, "unknown");
  EXPECT_EQ(session->started->minutes, 5);
  // The picker asks for a plan; the quiz gives one with its answers.
  ASSERT_TRUE(world.pumpMoving([&] { return session->measure.has_value() || starting.done(); },
                               seconds(60)));
  if (session->measure) {
    NopayQuizAnswers answers;
    answers.purpose = NopayQuizPurpose::speed;
    // The answers must be in the session before submit, because submit releases the waiting pick,
    // which then reads them.
    session->answers = answers;
    session->submit(NopayPickPlan{});
  }
  finish(starting);
  // Once the start is over, the hook must be gone, so a later pick doesn't reach this session, and
  // the gate must be open, so nothing keeps waiting on it.
  EXPECT_FALSE(e().pickHook);
  EXPECT_TRUE(session->measureGate().done());
  if (session->measure) {
    ASSERT_TRUE(bc().answers);
    EXPECT_EQ(bc().answers->purpose, NopayQuizPurpose::speed);
  }
}

// Builds one catalogue city with an English name and a single price; the same names serve the
// package and its city.
NopayJson quizCatalogueCity(const std::string& id, const std::string& city) {
  const NopayJson names = NopayJson::array({{{"lang", "en"}, {"name", city}}});
  return {{"id", id},
          {"names", names},
          {"city_names", names},
          {"location", id},
          {"pricing", NopayJson::array({{{"id", id + "-1m"}, {"price", "4.99"}, {"term", "1"}}})}};
}

TEST_F(NopayBcLiveTest, QuizCountriesFromTheCatalogueAndNoneOnFailure) {
  // Both classes keep static state that outlives a test, so it is reset before use and again at
  // the end.
  MyAPI::resetForTest();
  PackageListApi::resetForTest();
  // The hook captures this fixture, so it must be gone before the fixture is; the reset at the end
  // removes it.
  MyAPI::hooks().endpoint.currentBase = [this] { return world.backend.apiBase(0); };
  world.backend.on(
      "GET", "/packages/full-list",
      FakeResponse::success(NopayJson::array(
          {{{"id", "de"},
            {"flag", " de "},
            {"names",
             {{{"lang", "en"}, {"name", "Germany"}}, {{"lang", "ru"}, {"name", "Германия"}}}},
            {"packages", {quizCatalogueCity("de-1", "Frankfurt")}}},
           {{"id", "xx"},
            {"flag", "xyz"},
            {"names", NopayJson::array()},
            {"packages", NopayJson::array()}},
           {{"id", "q"},
            {"flag", "qq"},
            {"names", NopayJson::array()},
            {"packages", NopayJson::array()}}})));
  // Three entries go in and two come out. " de " is trimmed and raised to "DE"; "xyz" isn't two
  // letters and is dropped; "qq" stays although it has neither names nor packages. Frankfurt has
  // no Russian name, so the English one is used.
  const std::vector<NopayQuizCountry> countries = finish(bc().countries("ru"));
  ASSERT_EQ(countries.size(), 2u);
  EXPECT_EQ(countries[0], (NopayQuizCountry{"DE", "Германия", {"Frankfurt"}}));
  EXPECT_EQ(countries[1].code, "QQ");
  // A country without any name gets the general "no name" text instead of an empty line.
  EXPECT_EQ(countries[1].name, tr("no_name"));

  // Drops the list loaded above, so that the next call has to ask the server and meets the
  // failure. That failure comes back as an empty list, not as an exception.
  PackageListApi::resetForTest();
  world.backend.on("GET", "/packages/full-list", FakeResponse::refusal(500, "down", "server"));
  EXPECT_TRUE(finish(bc().countries("en")).empty());
  MyAPI::resetForTest();
  PackageListApi::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing

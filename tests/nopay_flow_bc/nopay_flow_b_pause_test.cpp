// Flow B on the real trial: the fake trial backend on loopback and the fake clock. A start opens
// the quiz in place of the picking page; keep and sign-in of a running trial run inside one
// "pause_start" / "pause_end" pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/screens/nopay_flow_b.h"
#include "foundation/microtask.h"
#include "pages/home/home_hooks.h"
#include "support/nopay/nopay_test_runtime.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

using std::chrono::seconds;

// Members are built in the order world, rt, flow and destroyed in reverse. That order matters: the
// runtime is built on the world, and the flow is made over the engine that the runtime owns.
class NopayFlowBPauseTest : public ::testing::Test {
 protected:
  NopayFlowBPauseTest() : world(options()) {}
  // Static because the constructor calls it to build world, before the other members exist.
  static fakes::FakeNopayOptions options() {
    fakes::FakeNopayOptions o;
    o.flow = "B";
    o.minutes = 5;
    return o;
  }
  void SetUp() override { flow = std::make_shared<NopayFlowB>(e(), callbacks); }

  NopayLiveEngine& e() { return rt->engine(); }
  // Steps the fake clock until the task is done, for at most 600 fake seconds. A failed ASSERT
  // returns from this helper and not from the calling test.
  void finish(const Task<void>& task) {
    ASSERT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), Duration(1)));
  }
  // Brings the engine to a connected guest trial. Both the start's result and the view's stage are
  // checked, because the flow's pauses depend on the running stage.
  void running() {
    Task<NopayStartResult> starting = e().start("attempt-1", false);
    ASSERT_TRUE(world.pumpMoving([&] { return starting.done(); }, seconds(600), Duration(1)));
    ASSERT_EQ(starting.get().kind, NopayStartResultKind::connected);
    ASSERT_EQ(e().view().stage, NopayHomeStage::running);
  }
  // The heartbeats sent, as "phase cause".
  std::vector<std::string> beats() const {
    // Rebuilt from the backend's full request log at each call, so the expected lists grow through
    // a test. A field missing from the body reads as an empty string.
    std::vector<std::string> out;
    for (const auto& r : world.backend.requests("/nopay/heartbeat")) {
      const NopayJson body = NopayJson::parse(r.body);
      out.push_back(body.value("phase", "") + " " + body.value("cause", ""));
    }
    return out;
  }

  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayHomeCallbacks callbacks;
  std::shared_ptr<NopayFlowB> flow;
};

// The cause follows the account: a guest's keep pauses as signin, a signed-in user's as checkout.
TEST_F(NopayFlowBPauseTest, KeepPausesByTheAccountAndOnlyWhileRunning) {
  // Outside the running stage nothing is sent.
  finish(flow->keep(NopayFlowContext()));
  EXPECT_TRUE(beats().empty());

  running();
  finish(flow->keep(NopayFlowContext()));
  EXPECT_EQ(beats(), (std::vector<std::string>{"pause_start signin", "pause_end signin"}));

  // The refresh turns the guest into a signed-in user while the trial goes on; the two asserts
  // hold that precondition for the second keep.
  finish(e().refresh(true));
  ASSERT_TRUE(e().view().signedIn);
  ASSERT_EQ(e().view().stage, NopayHomeStage::running);
  finish(flow->keep(NopayFlowContext()));
  EXPECT_EQ(beats(), (std::vector<std::string>{"pause_start signin", "pause_end signin",
                                               "pause_start checkout", "pause_end checkout"}));
  // A depth left above zero would make a later pause look nested, and its pause_start would not be
  // sent.
  EXPECT_EQ(flow->_pauseDepth, 0);
}

TEST_F(NopayFlowBPauseTest, ASignInInsideAKeepSharesOnePauseAndAThrowStillResumes) {
  running();
  // The keep leads through the sign-in sheet: one pause for both.
  Completer<void> signedIn;
  // The inner pause ends when signedIn completes, and the outer one waits for the inner. The
  // lambdas hold copies of the completer, yet completing the test's own copy below ends the wait,
  // so copies share one state.
  Task<void> keeping = flow->_paused(NopayHeartbeatCause::signin, [this, signedIn] {
    return flow->_paused(NopayHeartbeatCause::signin, [signedIn] { return signedIn.future(); });
  });
  // Depth 2 shows that both pauses are open, while the log still holds a single pause_start: the
  // nested pause raises the count without a request.
  ASSERT_TRUE(world.pumpMoving([&] { return flow->_pauseDepth == 2; }, seconds(5), Duration(1)));
  EXPECT_EQ(beats(), (std::vector<std::string>{"pause_start signin"}));
  // The pause is kept alive while the sheet is open.
  ASSERT_TRUE(world.pumpMoving([&] { return beats().size() == 2u; }, seconds(40)));
  EXPECT_EQ(beats().back(), "beat signin");
  signedIn.complete();
  finish(keeping);
  // Both levels close on one completion, and one pause_end goes out for the pair.
  EXPECT_EQ(beats(),
            (std::vector<std::string>{"pause_start signin", "beat signin", "pause_end signin"}));

  // The body fails through its future, not by a direct throw. The pause has to send its pause_end
  // first and then pass the error on to the caller.
  Task<void> failing = flow->_paused(NopayHeartbeatCause::checkout, [] {
    Completer<void> thrown;
    thrown.completeError(std::make_exception_ptr(std::runtime_error("keep failed")));
    return thrown.future();
  });
  ASSERT_TRUE(world.pumpMoving([&] { return failing.done(); }, seconds(600), Duration(1)));
  EXPECT_TRUE(failing.failed());
  EXPECT_EQ(flow->_pauseDepth, 0);
  EXPECT_EQ(beats().back(), "pause_end checkout");
  // Three beats from the nested pause plus the checkout's pause_start and pause_end make five.
  EXPECT_EQ(beats().size(), 5u);
}

// A bare home page that hands its state to the test, which needs it to build a NopayFlowContext.
struct QuizHome : public StatefulWidget {
  std::function<void(StateBase*)> report;
  std::unique_ptr<StateBase> createState() const override;
};
class QuizHomeState : public State<QuizHome> {
 public:
  void initState() override { widget().report(this); }
  // Reporting null on disposal keeps the test from holding a pointer to a destroyed state.
  void dispose() override { widget().report(nullptr); }
  Widget build(BuildContext&) override { return SizedBox(0, 0); }
};
// Defined after QuizHomeState, since make_unique needs the complete type.
std::unique_ptr<StateBase> QuizHome::createState() const {
  return std::make_unique<QuizHomeState>();
}

// The whole start on the real trial under a home page: the quiz stands in for the picking page.
TEST_F(NopayFlowBPauseTest, AStartOpensTheQuizAndASkipLetsThePickGoOn) {
  WidgetTester tester{&world.clock};
  StateBase* home = nullptr;
  NavigatorOptions o;
  o.root = true;
  o.routes["/"] = [&home](BuildContext&, const RouteSettings&) {
    auto probe = std::make_shared<QuizHome>();
    probe->report = [&home](StateBase* s) { home = s; };
    return Widget(probe);
  };
  tester.pumpWidget(SnackBarHost(Navigator(std::move(o)), true));
  tester.pump();
  ASSERT_NE(home, nullptr);
  // Each check is preceded by a frame and a microtask drain, so the condition sees pages and
  // continuations that have just become due.
  auto frames = [&](const std::function<bool()>& condition) {
    return world.pumpMoving(
        [&] {
          tester.pump();
          drainMicrotasks();
          return condition();
        },
        seconds(120), Duration(5));
  };
  auto quizOpen = [&] {
    const auto names = routeNames(tester);
    return std::find(names.begin(), names.end(), kNopayQuizPageRoute) != names.end();
  };
  Task<void> starting = flow->startTapped(NopayFlowContext::of(*home));
  // Also stops when the start finishes, so a start that skips the quiz fails at the next assert
  // instead of using up the 120 seconds.
  ASSERT_TRUE(frames([&] { return quizOpen() || starting.done(); }));
  ASSERT_TRUE(quizOpen());
  EXPECT_TRUE(flow->quizSession);
  ASSERT_TRUE(frames([&] { return tester.exists(Key("nopay-quiz-skip")); }));
  for (int i = 0; i < 60; ++i) tester.pump(Duration(10));  // the page's slide runs out
  tester.tap(Key("nopay-quiz-skip"));
  ASSERT_TRUE(frames([&] { return starting.done(); }));
  EXPECT_FALSE(starting.failed());
  EXPECT_FALSE(quizOpen());
  EXPECT_FALSE(flow->quizSession);
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);
  EXPECT_EQ(rt->events->named("nopay_quiz_skipped").size(), 1u);
  // Unmounts the page while home still exists, because its disposal writes null into that local.
  // The tester is declared earlier and so outlives home.
  tester.pumpWidget(SizedBox(0, 0));
}

}  // namespace
}  // namespace quelvo::testing

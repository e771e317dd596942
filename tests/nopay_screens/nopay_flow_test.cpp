// Flow A on the fake trial engine under a living home page: single-flight starts, the attempt id,
// the offer refusal, the picking page pushed and removed, the start results and the home stages,
// and a home page that dies while a start runs.
#include "features/nopay/screens/nopay_flow.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "features/nopay/flow_bc/nopay_live_side.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/models/nopay_error.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/home/home_hooks.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/nopay/live_flow_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

// Stands in for the home page. It hands its own state to report when it mounts and null when it is
// disposed, so the fixture's home pointer also tells a test whether the page is still there.
struct HomeProbe : public StatefulWidget {
  // Must be set before the widget is mounted: initState calls it unchecked, and an empty
  // std::function throws when called.
  std::function<void(StateBase*)> report;
  std::unique_ptr<StateBase> createState() const override;
};
class HomeProbeState : public State<HomeProbe> {
 public:
  void initState() override { widget().report(this); }
  void dispose() override { widget().report(nullptr); }
  Widget build(BuildContext&) override { return SizedBox(0, 0); }
};
std::unique_ptr<StateBase> HomeProbe::createState() const {
  return std::make_unique<HomeProbeState>();
}

// Logs the name of a route when it is pushed and ignores pops and removals. The log never shrinks,
// so a test can prove that a page was pushed exactly once even after it has gone again.
class PushLog : public NavigatorObserver {
 public:
  std::vector<std::string> pushed;
  void didPush(const Route& route, const Route*) override { pushed.push_back(route.name()); }
};

class NopayFlowTest : public ::testing::Test {
 protected:
  // The engine must be installed after the reset, which is why useEngine comes last. live is
  // already built here by its member initializer.
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    useEngine(live);
  }
  void TearDown() override { Nopay::resetForTest(); }

  // Installs an engine, mounts a new home page and builds a new flow on that engine. Tests call it
  // again to swap the engine or to get a flow with fresh flags. The ASSERT inside leaves this
  // helper and not the calling test body, so a failed mount there does not stop the test by
  // itself.
  void useEngine(std::shared_ptr<FakeNopayEngine> e) {
    engine = std::move(e);
    Nopay::setEngine(engine);
    NavigatorOptions o;
    o.root = true;
    o.observers = {&pushes};
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      auto probe = std::make_shared<HomeProbe>();
      probe->report = [this](StateBase* s) { home = s; };
      return Widget(probe);
    };
    tester.pumpWidget(SnackBarHost(Navigator(std::move(o)), true));
    tester.pump();
    ASSERT_NE(home, nullptr);
    NopayHomeCallbacks callbacks;
    // Records the request among the engine's calls and finishes at once, so a flow that waits for
    // sign-in carries on without a real page. engine is read when the callback runs, so after a
    // swap the entry goes to the current engine.
    callbacks.openAuth = [this](bool signUp) {
      engine->calls.push_back(signUp ? "openAuth signUp" : "openAuth signIn");
      return readyTask();
    };
    flow = nopayFlowFor(NopayFlow::a, *engine, callbacks);
  }
  // Dereferences home, so it may be called only while the probe is mounted. Tests that unmount the
  // page take their context before that.
  NopayFlowContext ctx() { return NopayFlowContext::of(*home); }
  // Finished tasks resume through the microtask queue and may change widgets after the first pump
  // has settled. The queue is therefore drained next, and a last pump builds what the resumed code
  // changed.
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  // Starts from a default view each time, so whatever an earlier view carried, such as a denied
  // permission, is cleared along with the stage change.
  void setStage(NopayHomeStage stage, std::optional<int64_t> left = std::nullopt) {
    NopayHomeView v;
    v.stage = stage;
    v.remainingSeconds = left;
    engine->setView(v);
  }
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine->recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }
  std::vector<std::string> names() const { return engine->recorded.names(); }
  // A prefix match, because some calls carry arguments: "dropAttempt" also finds "dropAttempt "
  // followed by an id.
  bool called(const std::string& prefix) const {
    for (const auto& c : engine->calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The start entries have the form "start <id> <flag>". The space in the prefix is part of the
  // match, and the id may be empty, which leaves two spaces in a row.
  std::vector<std::string> startCalls() const {
    std::vector<std::string> out;
    for (const auto& c : engine->calls)
      if (c.rfind("start ", 0) == 0) out.push_back(c);
    return out;
  }
  // A refusal carries just its error. The trailing false is the flag that the pair-connect test
  // sets to true.
  static NopayStartResult refused(NopayErrorCode code) {
    return {NopayStartResultKind::refused, NopayError(code), std::nullopt, false};
  }

  // Declared before the tester, which takes its address. Members are built in this order and
  // destroyed in reverse, so the clock outlives the tester.
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  fake::FakePlatform platform;
  PushLog pushes;
  std::shared_ptr<LiveFlowEngine> live = std::make_shared<LiveFlowEngine>();
  // The engine in use, which is live unless a test passes another to useEngine. The event and call
  // helpers read this one, while live keeps the derived type for its gates and switches.
  std::shared_ptr<FakeNopayEngine> engine;
  StateBase* home = nullptr;
  std::shared_ptr<NopayFlowA> flow;
};

TEST_F(NopayFlowTest, TheKindChoosesTheFlowAndEachGetsFreshFlagsAndItsOwnKeepFlow) {
  NopayHomeCallbacks callbacks;
  callbacks.ownVpnCount = [] { return 3; };
  for (NopayFlow kind : {NopayFlow::a, NopayFlow::b, NopayFlow::c}) {
    auto made = nopayFlowFor(kind, *engine, callbacks);
    EXPECT_EQ(made->kind(), kind);
    // One check for four flags: a single flag left on makes the whole expression true and fails
    // the test.
    EXPECT_FALSE(made->_starting || made->_sheetOpen || made->_endOpen || made->_bonusWarned);
    EXPECT_FALSE(made->keepFlow.busy());
    // Only flow B brings its own sign-in copy.
    EXPECT_EQ(static_cast<bool>(made->keepFlow.signinCopy), kind == NopayFlow::b);
    // ownVpnCount was supplied and must reach the keep flow's host still answering 3. connectOwn
    // was not supplied, so it must stay empty and not be filled with a stub.
    ASSERT_TRUE(made->keepFlow.host.ownVpnCount);
    EXPECT_EQ(made->keepFlow.host.ownVpnCount(), 3);
    EXPECT_FALSE(made->keepFlow.host.connectOwn);
  }
  // The flow is a temporary that dies with the statement, so the cast pointer is compared with
  // null and never kept.
  EXPECT_NE(dynamic_cast<NopayFlowB*>(nopayFlowFor(NopayFlow::b, *engine, callbacks).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<NopayFlowC*>(nopayFlowFor(NopayFlow::c, *engine, callbacks).get()),
            nullptr);
}

TEST_F(NopayFlowTest, ASecondTapWhileTheStartWaitsDoesNothingAndThePickingPageComesOffAfter) {
  // A gated start stays pending until the test completes its gate, which leaves time for a second
  // tap while the first is still running.
  live->gated = true;
  setStage(NopayHomeStage::offer);
  auto first = flow->startTapped(ctx());
  settle();
  ASSERT_EQ(live->gates.size(), 1u);
  EXPECT_EQ(routeNames(tester).back(), "Nopay Picking Page");
  // Events and calls are copied before the second tap. Comparing the full lists afterwards catches
  // any side effect, not just a second start.
  const auto before = names();
  const auto callsBefore = live->calls;
  auto second = flow->startTapped(ctx());
  settle();
  EXPECT_TRUE(second.done());
  EXPECT_EQ(names(), before);
  EXPECT_EQ(live->calls, callsBefore);

  // The attempt: a lower-case UUID v4, registered, and the one the start carries.
  ASSERT_EQ(live->calls[0].rfind("beginAttempt ", 0), 0u);
  // "beginAttempt " is 13 characters long with its space, so the rest of the entry is the id.
  const std::string id = live->calls[0].substr(13);
  EXPECT_EQ(id.size(), 36u);
  // The version digit of a UUID follows 8 digits, a dash, 4 digits and a dash, which puts it at
  // index 14.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_EQ(startCalls(), (std::vector<std::string>{"start " + id + " false"}));
  EXPECT_EQ(events("nopay_disclosure_shown")[0].value("price_one", ""), "5 USD");

  // Opening the gate lets the first tap finish. After that the picking page must be gone, the
  // running flag down and the attempt kept, since a connected start does not drop it.
  live->gates[0].complete({NopayStartResultKind::connected, std::nullopt, std::nullopt, false});
  settle();
  EXPECT_TRUE(first.done());
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  EXPECT_EQ(events("nopay_screen_shown").back().value("screen", ""), "A4");
  EXPECT_FALSE(flow->_starting);
  EXPECT_FALSE(called("dropAttempt"));
}

TEST_F(NopayFlowTest, AnAttemptIsRegisteredOnlyWhileTheControllerIsIdle) {
  // With the controller not idle the start still goes ahead and still carries an id; just the
  // registration is left out.
  live->idleAnswer = false;
  setStage(NopayHomeStage::offer);
  auto t = flow->startTapped(ctx());
  settle();
  EXPECT_FALSE(called("beginAttempt"));
  ASSERT_EQ(startCalls().size(), 1u);
  // "start  false" with an empty id is 12 characters, so an entry with a 36-character id has 48.
  EXPECT_EQ(startCalls()[0].size(), std::string("start  false").size() + 36);
}

TEST_F(NopayFlowTest, AnOfferRefusalShowsThroughShowThenDropsTheAttemptWithoutDisclosure) {
  // The refusal comes from the offer check, before any start. The flow must therefore end with no
  // start call and no disclosure event.
  live->ensureOfferResult = refused(NopayErrorCode::used);
  setStage(NopayHomeStage::offer);
  auto t = flow->startTapped(ctx());
  settle();
  EXPECT_TRUE(sheetShown(tester));
  EXPECT_TRUE(tester.exists(Key("nopay-unavailable-used")));
  EXPECT_FALSE(called("dropAttempt"));  // dropped once the refusal was shown
  // Closing the sheet lets the waiting task go on, and the drop follows. The check above would
  // fail if the attempt were dropped while the sheet was still open.
  tapBarrier(tester);
  settle();
  EXPECT_TRUE(t.done());
  EXPECT_TRUE(called("dropAttempt "));
  EXPECT_TRUE(startCalls().empty());
  EXPECT_TRUE(events("nopay_disclosure_shown").empty());
  EXPECT_TRUE(events("nopay_disclosure_accepted").empty());
}

// The plain fake registers no attempt, so the id stays empty and the start entry shows two spaces.
// The full call list is compared to prove that nothing else was asked of the engine.
TEST_F(NopayFlowTest, TheInertEngineStartsWithAnEmptyIdAndEndsBusyWithOneError) {
  auto inert = std::make_shared<FakeNopayEngine>();
  inert->startResult.kind = NopayStartResultKind::busy;
  useEngine(inert);
  auto t = flow->startTapped(ctx());
  settle();
  EXPECT_TRUE(t.done());
  EXPECT_EQ(inert->calls, (std::vector<std::string>{"ensureOffer", "start  false"}));
  ASSERT_EQ(events("nopay_disclosure_shown").size(), 1u);
  EXPECT_EQ(events("nopay_disclosure_shown")[0], (NopayJson{{"price_state", "missing"}}));
  // The route list below shows that no picking page is left, so the push log is what proves it was
  // opened, and just once.
  EXPECT_EQ(std::count(pushes.pushed.begin(), pushes.pushed.end(), "Nopay Picking Page"), 1);
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  const auto errors = events("nopay_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].value("where", ""), "start");
  EXPECT_EQ(errors[0].value("err_code", ""), "already_running");
}

TEST_F(NopayFlowTest, APairConnectSendsA4bAtOnceAndTheSnackbarASecondLaterOnlyWhileMounted) {
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "home left" : "home stays");
    useEngine(live);
    // Both rounds share the same live engine, so the events of the first would otherwise count in
    // the second.
    live->recorded.events.clear();
    live->startResult = {NopayStartResultKind::connected, std::nullopt, std::nullopt, true};
    setStage(NopayHomeStage::offer);
    auto t = flow->startTapped(ctx());
    settle();
    EXPECT_EQ(events("nopay_screen_shown").back().value("screen", ""), "A4b");
    // The screen event is already there while the snack bar is still waiting, so settling must not
    // run through its one-second delay.
    EXPECT_TRUE(events("nopay_snackbar_shown").empty());
    // Unmounts the page inside the delay. The task must still end once the second has passed, but
    // without a snack bar or its event.
    if (leave) tester.pumpWidget(SizedBox(0, 0));
    tester.pump(std::chrono::milliseconds(1000));
    settle();
    EXPECT_TRUE(t.done());
    EXPECT_EQ(events("nopay_snackbar_shown").size(), leave ? 0u : 1u);
  }
}

TEST_F(NopayFlowTest, RingTapsByStage) {
  // Running, stop declined: only the tap.
  setStage(NopayHomeStage::running, 300);
  auto declined = flow->ringTapped(ctx());
  settle();
  ASSERT_TRUE(dialogShown(tester));
  tester.tap(Key("nopay-stop-vpn-cancel"));
  settle();
  EXPECT_TRUE(declined.done());
  EXPECT_FALSE(called("turnOff"));
  // left_sec is the remaining time of the view set above, 300, logged as a number.
  EXPECT_EQ(events("nopay_tap"), (std::vector<NopayJson>{{{"target", "ring"}, {"left_sec", 300}}}));
  EXPECT_TRUE(events("nopay_stop_tapped").empty());

  // Confirmed: the stop event and the tunnel off.
  auto confirmed = flow->ringTapped(ctx());
  settle();
  tester.tap(Key("nopay-stop-vpn-confirm"));
  settle();
  EXPECT_TRUE(called("turnOff"));
  EXPECT_EQ(events("nopay_stop_tapped").size(), 1u);

  // Picking with the page open: a tap and no second page.
  live->gated = true;
  setStage(NopayHomeStage::offer);
  auto starting = flow->startTapped(ctx());
  settle();
  // The fake engine does not move to the picking stage by itself here, so the test sets it while
  // the gated start holds the page open.
  setStage(NopayHomeStage::picking);
  const size_t pushed = pushes.pushed.size();
  live->recorded.events.clear();
  auto ring = flow->ringTapped(ctx());
  settle();
  EXPECT_EQ(pushes.pushed.size(), pushed);
  // The picking view has no remaining time, so this tap carries no left_sec, unlike the tap in the
  // running stage.
  EXPECT_EQ(events("nopay_tap"), (std::vector<NopayJson>{{{"target", "ring"}}}));

  // Minimised, a ring tap brings it back, and the end of the start removes both.
  tester.tap(Key("nopay-pick-minimize"));
  settle();
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  auto back = flow->ringTapped(ctx());
  settle();
  EXPECT_EQ(routeNames(tester).back(), "Nopay Picking Page");
  // Minimising did not end the start; it is still waiting on its gate. Completing it as cancelled
  // must take off the page that the ring tap brought back.
  live->gates[0].complete({NopayStartResultKind::cancelled, std::nullopt, std::nullopt, false});
  settle();
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));

  // Failed: the failure is cleared, then a retry start.
  live->gated = false;
  setStage(NopayHomeStage::failed);
  live->calls.clear();
  auto retry = flow->ringTapped(ctx());
  settle();
  // Guards the index below. The first entry must be clearFailure, so that the old failure is gone
  // before the new start.
  ASSERT_GE(live->calls.size(), 3u);
  EXPECT_EQ(live->calls[0], "clearFailure");
  EXPECT_EQ(events("nopay_tap").back().value("target", ""), "retry");
  EXPECT_EQ(startCalls().size(), 1u);
}

TEST_F(NopayFlowTest, AHomePageDisposedDuringAStartEndsItWithoutAnythingShown) {
  live->gated = true;
  setStage(NopayHomeStage::offer);
  auto t = flow->startTapped(ctx());
  settle();
  ASSERT_EQ(routeNames(tester).back(), "Nopay Picking Page");
  // Replaces the whole tree, so the navigator and the picking page go together with the home page
  // while the start is still pending.
  tester.pumpWidget(SizedBox(0, 0));
  settle();
  EXPECT_EQ(home, nullptr);
  // The same refusal opens the "used" sheet on a living page. Here the flow resumes with its page
  // gone and must end normally, with no sheet, no event and no exception.
  live->gates[0].complete(refused(NopayErrorCode::used));
  settle();
  EXPECT_TRUE(t.done());
  EXPECT_FALSE(t.failed());
  EXPECT_FALSE(flow->_starting);
  EXPECT_TRUE(events("nopay_sheet_opened").empty());
  EXPECT_TRUE(events("nopay_unavailable_shown").empty());
  // The flow holds its picking route weakly, so once the tree is gone nothing in the flow keeps
  // the route alive.
  EXPECT_TRUE(flow->_pickingRoute.expired());
}

TEST_F(NopayFlowTest, AStartThatThrewLeavesTheNextTapFreeToStart) {
  live->throwOnStart = true;
  setStage(NopayHomeStage::offer);
  auto t = flow->startTapped(ctx());
  settle();
  ASSERT_TRUE(t.failed());
  // The running flag has to be lowered on the exception path too; left up, it would make the next
  // tap do nothing, as a second tap does during a start.
  EXPECT_FALSE(flow->_starting);
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  live->throwOnStart = false;
  auto again = flow->startTapped(ctx());
  settle();
  EXPECT_TRUE(again.done());
  // The calls are never cleared here, so the two entries are the start that threw and the one
  // after it.
  EXPECT_EQ(startCalls().size(), 2u);
}

// Calls _show directly with a made-up attempt id, so each refusal is seen without the offer check
// and the start in front of it.
TEST_F(NopayFlowTest, RefusalsByKindAndAnswer) {
  setStage(NopayHomeStage::offer);
  // No kind, hideCard: the error event only.
  auto quiet = flow->_show(ctx(), "a-1", refused(NopayErrorCode::country));
  settle();
  EXPECT_TRUE(quiet.done());
  EXPECT_FALSE(sheetShown(tester));
  EXPECT_EQ(names(), (std::vector<std::string>{"nopay_error"}));
  EXPECT_EQ(events("nopay_error")[0].value("error_detail", ""), "country");

  // "used", sign-up chosen: the tap and the sign-up page.
  live->recorded.events.clear();
  auto used = flow->_show(ctx(), "a-1", refused(NopayErrorCode::used));
  settle();
  ASSERT_TRUE(tester.exists(Key("nopay-unavailable-used")));
  tester.tap(Key("nopay-unavailable-signup"));
  settle();
  EXPECT_TRUE(used.done());
  EXPECT_EQ(events("nopay_tap").back().value("target", ""), "sheet_signup");
  EXPECT_TRUE(called("openAuth signUp"));

  // A retry runs with a fresh attempt id.
  auto busy = flow->_show(ctx(), "a-1", refused(NopayErrorCode::hosting));
  settle();
  ASSERT_TRUE(tester.exists(Key("nopay-unavailable-retry")));
  tester.tap(Key("nopay-unavailable-retry"));
  settle();
  EXPECT_TRUE(busy.done());
  // The calls are not cleared between the cases, so a count of one also proves that the two
  // refusals before this started nothing.
  ASSERT_EQ(startCalls().size(), 1u);
  EXPECT_NE(startCalls()[0], "start a-1 false");
  EXPECT_EQ(startCalls()[0].size(), std::string("start  false").size() + 36);

  // Offline: the screen and the reason, no sheet.
  live->recorded.events.clear();
  // The offline stage has to be set first, since this case is about a refusal that arrives while
  // the home page already shows offline.
  setStage(NopayHomeStage::offline);
  auto offline = flow->_show(ctx(), "a-1", refused(NopayErrorCode::network));
  settle();
  EXPECT_FALSE(sheetShown(tester));
  EXPECT_EQ(names(), (std::vector<std::string>{"nopay_screen_shown", "nopay_unavailable_shown"}));
}

TEST_F(NopayFlowTest, GearChangeCountryAndAFailedTurnOn) {
  setStage(NopayHomeStage::running, 200);
  auto gear = flow->gearTapped(ctx());
  settle();
  EXPECT_EQ(routeNames(tester).back(), "Nopay Server Settings Page");
  EXPECT_EQ(events("nopay_tap").back().value("target", ""), "trial_row_gear");
  // The task stays open as long as the settings page does and ends when the page is closed.
  EXPECT_FALSE(gear.done());
  tester.tap(Key("nopay-settings-back"));
  settle();
  EXPECT_TRUE(gear.done());

  // Permission missing at the offer: logged, nothing opens.
  NopayHomeView denied;
  denied.stage = NopayHomeStage::offer;
  denied.permissionDenied = true;
  live->setView(denied);
  auto perm = flow->changeCountry(ctx());
  settle();
  EXPECT_TRUE(perm.done());
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  EXPECT_EQ(events("nopay_error").back().value("error_detail", ""), "card_open_settings");

  setStage(NopayHomeStage::running, 200);
  auto change = flow->changeCountry(ctx());
  settle();
  EXPECT_EQ(events("nopay_tap").back().value("target", ""), "change_country_link");
  EXPECT_EQ(routeNames(tester).back(), "Nopay Change Location Page");

  // A turn-on that fails without a system-extension issue shows the later sheet.
  tester.pumpWidget(SizedBox(0, 0));
  useEngine(live);
  live->turnOnResult = false;
  setStage(NopayHomeStage::vpnOff, 120);
  auto on = flow->ringTapped(ctx());
  settle();
  EXPECT_TRUE(tester.exists(Key("nopay-unavailable-later")));
}

}  // namespace
}  // namespace quelvo::testing

// The fixer's page over a scripted run: the failure texts and their buttons, the progress, the
// solution section's cards per phase, the Happ switch, the assistant's draft, the hand-back
// before the connection check, and what closing reports.
#include <gtest/gtest.h>

#include "../visuals/visuals_fixture.h"
#include "autofix_page_fixture.h"
#include "localization/translations.h"

namespace quelvo::autofix_test {
namespace {

// The wait rounds up to whole minutes and is held between 1 and 60: 61 seconds gives 2, while 0
// and -5 give 1, and 7200 and INT64_MAX both give 60. A missing wait reads as 10. The INT64_MAX
// case fails if the rounding adds to the seconds before it divides, because that sum overflows.
TEST(AutofixPageRules, TheTooOftenWaitReadsInWholeMinutes) {
  struct Case {
    std::optional<int64_t> seconds;
    int64_t minutes;
  } cases[] = {{std::nullopt, 10}, {30, 1}, {7200, 60}, {61, 2}, {0, 1}, {-5, 1}, {INT64_MAX, 60}};
  for (const auto& c : cases) {
    EXPECT_EQ(autofixTooOftenMinutes(c.seconds), c.minutes) << c.seconds.value_or(-1);
    EXPECT_EQ(autofixFailureText("autofix_too_often", c.seconds, std::nullopt),
              trArgs("autofix_too_often_text", {std::to_string(c.minutes)}));
  }
  // For failures other than too-often, the network facts pick the text: a working direct network
  // gets its own wording, and absent facts fall back to the general one.
  AutofixNetworkFacts direct;
  direct.direct = true;
  EXPECT_EQ(autofixFailureText("timeout", std::nullopt, direct), tr("autofix_failed_text_direct"));
  EXPECT_EQ(autofixFailureText(std::nullopt, std::nullopt, std::nullopt),
            tr("autofix_failed_text"));
}

// Two finished steps and one running step out of five give 0.5, which fits a running step counting
// as half: 2.5 / 5. A skipped step counts as finished, so the bar does not stall on it.
TEST(AutofixPageRules, ProgressCountsFinishedAndRunningStepsWhileChecking) {
  AutofixState state;
  const AutofixStepState states[] = {AutofixStepState::ok, AutofixStepState::skipped,
                                     AutofixStepState::running, AutofixStepState::pending,
                                     AutofixStepState::pending};
  for (int i = 0; i < 5; ++i) {
    AutofixStep step;
    // The cast gives the five steps distinct keys and relies on AutofixStepKey having values 0 to
    // 4.
    step.key = static_cast<AutofixStepKey>(i);
    step.state = states[i];
    state.steps.push_back(step);
  }
  EXPECT_DOUBLE_EQ(autofixProgress(AutofixPhase::checking, state), 0.5);
  // With no steps, or no state at all, the bar rests at 0.04 instead of zero. The ready phase
  // gives 1.0 without looking at the steps, since the state passed here has none.
  EXPECT_DOUBLE_EQ(autofixProgress(AutofixPhase::checking, AutofixState()), 0.04);
  EXPECT_DOUBLE_EQ(autofixProgress(AutofixPhase::preparing, std::nullopt), 0.04);
  EXPECT_DOUBLE_EQ(autofixProgress(AutofixPhase::ready, AutofixState()), 1.0);
  // Both phases share one body key, so a move between them does not count as a change of body.
  EXPECT_EQ(autofixBodyKey(AutofixPhase::unconfirmed), autofixBodyKey(AutofixPhase::ready));
}

// The city's name decides, not its probe result: the helper stores every city as failed and kazan
// still counts. Krasnodar is outside the list and gives false, as does a missing state.
TEST(AutofixPageRules, OnlyTheFiveRussianCitiesMakeTheFixFromRussia) {
  const auto withCity = [](const char* name) {
    AutofixState s;
    AutofixStep step;
    step.key = AutofixStepKey::russia;
    step.cities.push_back({name, false});
    s.steps.push_back(step);
    return s;
  };
  EXPECT_TRUE(autofixFromRussia(withCity("kazan")));
  EXPECT_FALSE(autofixFromRussia(withCity("krasnodar")));
  EXPECT_FALSE(autofixFromRussia(std::nullopt));
}

// The 7200 seconds pass through the same clamp as above, so the page says 60 minutes. A retry
// would be refused again during the wait, which is why the connection check takes its place.
TEST_F(AutofixPageTest, TheTooOftenRefusalOffersTheCheckInsteadOfARetry) {
  run->setError("autofix_too_often", 7200);
  open(AutofixPhase::failed);
  EXPECT_TRUE(tester.exists(byText(trArgs("autofix_too_often_text", {"60"}))));
  EXPECT_TRUE(shows("autofix-too-often-connection-check"));
  EXPECT_FALSE(shows("autofix-retry"));
}

TEST_F(AutofixPageTest, LeavingForTheCheckWaitsForTheVpnToComeBack) {
  run->setError("autofix_too_often");
  // An emplaced holdRestore keeps the scripted restore pending until the test completes it, which
  // makes the waiting state observable.
  run->holdRestore.emplace();
  open(AutofixPhase::failed);
  tap("autofix-too-often-connection-check");
  EXPECT_TRUE(shows("autofix-too-often-restoring"));
  EXPECT_FALSE(shows("autofix-too-often-connection-check"));
  // The event goes out on the tap, before the restore has finished.
  ASSERT_TRUE(last("autofix_network_checked"));
  EXPECT_EQ(last("autofix_network_checked")->props["step"], "too_often_connection_check");
  // The button is gone by now, so the second request calls the method directly. It must neither
  // start another restore nor open the check early: restores stays at 1 and checksOpened at 0.
  page()._openConnectionCheck();
  EXPECT_EQ(run->restores, 1);
  EXPECT_EQ(checksOpened, 0);
  run->holdRestore->complete();
  settle();
  EXPECT_EQ(checksOpened, 1);
  // Order matters here: the VPN has to be handed back before the check opens, or the check would
  // measure the connection in the fixer's temporary state.
  EXPECT_TRUE(restoredAtCheck);
  EXPECT_FALSE(tester.exists(byType<AutofixPage>()));
}

// An error from the restore ends the wait just as success does. If it were passed on instead, the
// user would be left on the page with the waiting row and no button.
TEST_F(AutofixPageTest, AFailedRestoreStillLeavesForTheCheck) {
  run->setError("autofix_too_often");
  run->holdRestore.emplace();
  open(AutofixPhase::failed);
  tap("autofix-too-often-connection-check");
  run->holdRestore->completeError(std::make_exception_ptr(std::runtime_error("daemon gone")));
  settle();
  EXPECT_EQ(checksOpened, 1);
}

TEST_F(AutofixPageTest, FailureActionsFollowTheCode) {
  // The switch has to be on for the Happ column to mean anything. With it on, the error code alone
  // decides: a vanished target offers a retry without Happ, an unavailable fixer offers Happ
  // without a retry, and an unreachable API offers both.
  HappConnectPolicy::serverEnabled.setValue(true);
  struct Case {
    const char* code;
    bool retry, happ;
  } cases[] = {{"autofix_target_gone", true, false},
               {"autofix_unavailable", false, true},
               {"api_unreachable", true, true}};
  for (const auto& c : cases) {
    run->setError(c.code);
    // The first pass finds no page and opens one. Later passes reuse it and go through checking,
    // so that failed is entered anew with the code set just before.
    to(AutofixPhase::checking);
    if (!tester.exists(byType<AutofixPage>())) open(AutofixPhase::failed);
    to(AutofixPhase::failed);
    EXPECT_EQ(shows("autofix-retry"), c.retry) << c.code;
    EXPECT_EQ(shows("autofix-open-happ"), c.happ) << c.code;
    EXPECT_FALSE(shows("autofix-too-often-connection-check")) << c.code;
  }
}

// Opening the page on an idle run starts it without a tap, exactly once. No steps have arrived
// yet, so the progress shows its 0.04 floor.
TEST_F(AutofixPageTest, AnIdleRunStartsAndTheProgressFollowsTheSteps) {
  open(AutofixPhase::idle);
  EXPECT_EQ(run->starts, 1);
  EXPECT_TRUE(shows("autofix-checking-hint"));
  EXPECT_DOUBLE_EQ(page()._progress(), 0.04);
}

// The phase overrules a solution step that the state still calls running: done draws it as ok and
// notHelped as fail. Without that, the spinner would go on after the fix has ended.
TEST_F(AutofixPageTest, AfterAFixEndsItsStepNoLongerSpins) {
  const std::pair<AutofixPhase, const char*> cases[] = {{AutofixPhase::done, "ok"},
                                                        {AutofixPhase::notHelped, "fail"}};
  for (const auto& [phase, shown] : cases) {
    AutofixState s = autofixStateWith(autofixSolutionOf(AutofixKind::changeIp));
    AutofixStep fix;
    fix.key = AutofixStepKey::solution;
    fix.state = AutofixStepState::running;  // the server's last word before the fix ran
    s.steps.push_back(fix);
    run->setState(s);
    open(phase);
    EXPECT_FALSE(shows("running")) << shown;
    EXPECT_TRUE(shows(shown)) << shown;
    // The page is popped before the next case, so the keys looked up there belong to one page and
    // not to two stacked ones.
    MyNavigator::pop(*root);
    settle();
  }
}

TEST_F(AutofixPageTest, ReadyShowsTheRecommendedCardAndTheOthersOnRequest) {
  // Keys carry the solution's index: 0 is the state's own solution and the alternatives follow in
  // order. Here 1 is the recommended split, 2 the redeploy and 3 the location change.
  run->setState(autofixStateWith(
      autofixSolutionOf(AutofixKind::changeIp),
      {autofixSolutionOf(AutofixKind::splitExisting, true),
       autofixSolutionOf(AutofixKind::redeploy), autofixSolutionOf(AutofixKind::changeLocation)}));
  open(AutofixPhase::ready);
  EXPECT_TRUE(shows("autofix-solution-change_ip"));
  EXPECT_TRUE(shows("autofix-recommended-1"));
  EXPECT_FALSE(shows("autofix-alt-2"));
  tap("autofix-alternatives");
  EXPECT_EQ(sent("autofix_alternatives_opened"), 1u);
  EXPECT_TRUE(shows("autofix-alt-2"));
  EXPECT_TRUE(shows("autofix-alt-3"));
  // The second tap folds the list again. Folding sends no event, so the count stays at 1.
  tap("autofix-alternatives");
  EXPECT_EQ(sent("autofix_alternatives_opened"), 1u);
  EXPECT_FALSE(shows("autofix-alt-2"));
  // Choosing the recommended card applies index 1 straight away. The main card's button below then
  // adds index 0, giving 1, 0 in the run's record.
  tap("autofix-recommended-choose");
  EXPECT_EQ(run->applied, std::vector<int64_t>{1});
  EXPECT_EQ(sent("autofix_recommended_chosen"), 1u);
  // The apply button applies at once: the server's solution needs no second question.
  tap("autofix-apply");
  EXPECT_FALSE(shows("change-ip-confirm"));
  EXPECT_EQ(run->applied, (std::vector<int64_t>{1, 0}));

  // While a choice is being applied, its card takes the main place and the other offers disappear,
  // so nothing else can be picked in the middle of a fix.
  run->setChoice(2);
  to(AutofixPhase::applying);
  EXPECT_TRUE(shows("autofix-solution-redeploy"));
  EXPECT_FALSE(shows("autofix-recommended-1"));
  EXPECT_FALSE(shows("autofix-alt-3"));
  EXPECT_TRUE(shows("autofix-apply-step-0-running"));

  // After a fix that did not help, the remaining offers are listed without a toggle. The state's
  // first solution, which had the main card before, is now among them as alt-0.
  to(AutofixPhase::notHelped);
  EXPECT_TRUE(shows("autofix-recommended-1"));
  EXPECT_TRUE(shows("autofix-alt-0"));
  EXPECT_TRUE(shows("autofix-alt-3"));
  EXPECT_FALSE(shows("autofix-alternatives"));
}

// The toggle unfolds the offers beyond the recommended one. With a single alternative that is
// itself recommended, it would open an empty list.
TEST_F(AutofixPageTest, ALoneRecommendedOtherHasNoOtherOptionsAction) {
  run->setState(autofixStateWith(autofixSolutionOf(AutofixKind::changeIp),
                                 {autofixSolutionOf(AutofixKind::splitBuy, true)}));
  open(AutofixPhase::ready);
  EXPECT_TRUE(shows("autofix-recommended-1"));
  EXPECT_FALSE(shows("autofix-alternatives"));
}

// Choice 4 points past the end, since this state has no alternatives. The page falls back to the
// state's own solution rather than index out of range or show no card.
TEST_F(AutofixPageTest, AChoiceThatIsGoneShowsTheStatesSolution) {
  run->setState(autofixStateWith(autofixSolutionOf(AutofixKind::redeploy)));
  run->setChoice(4);
  open(AutofixPhase::applying);
  EXPECT_TRUE(shows("autofix-solution-redeploy"));
}

// With neither a state nor a choice there are no apply steps to list, so a plain waiting row
// stands in for the progress and the actions.
TEST_F(AutofixPageTest, ReconnectingWithoutAChoiceWaitsWithoutActions) {
  open(AutofixPhase::reconnecting);
  EXPECT_TRUE(shows("autofix-settling-waiting"));
  EXPECT_FALSE(shows("autofix-notice-actions"));
  EXPECT_FALSE(shows("autofix-apply-progress"));
}

TEST_F(AutofixPageTest, TurningHappOnAddsItsActionAtOnce) {
  run->setState(autofixStateWith(autofixSolutionOf(AutofixKind::changeIp)));
  open(AutofixPhase::ready);
  EXPECT_FALSE(shows("autofix-open-happ"));
  HappConnectPolicy::serverEnabled.setValue(true);
  // A single pump with no phase change is enough, which shows that the page listens to the switch
  // itself.
  tester.pump();
  EXPECT_TRUE(shows("autofix-open-happ"));
}

TEST_F(AutofixPageTest, AskingTheAssistantClosesThePageWithADraft) {
  open(AutofixPhase::noSolution);
  tap("autofix-ask-oskel");
  // Without a state there is no fix id to quote, so the draft is the general help prompt. The
  // second opening has a state and puts its id, fix-9, into the draft, even though its solution
  // kind is none.
  EXPECT_EQ(drafts, std::vector<std::string>{tr("oskel_prompt_help")});
  EXPECT_EQ(sent("autofix_ask_oskel"), 1u);
  EXPECT_FALSE(tester.exists(byType<AutofixPage>()));

  run->setState(autofixStateWith(autofixSolutionOf(AutofixKind::none)));
  open(AutofixPhase::noSolution);
  tap("autofix-ask-oskel");
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(drafts[1], trArgs("autofix_oskel_draft", {"fix-9"}));
}

TEST_F(AutofixPageTest, ClosingHandsTheVpnBackAndReportsUnlessCarried) {
  run->setState(autofixStateWith(autofixSolutionOf(AutofixKind::changeIp)));
  open(AutofixPhase::ready);
  tap("autofix-back");
  EXPECT_EQ(run->restores, 1);
  EXPECT_TRUE(run->disposed());
  ASSERT_EQ(sent("autofix_closed"), 1u);
  EXPECT_EQ(last("autofix_closed")->props["status"], "ready");
  EXPECT_EQ(last("autofix_closed")->props["kind"], "change_ip");

  // The first run was disposed with its page, so the second half needs a new one. A carried run
  // still gets its one restore, but closing it reports nothing: autofix_closed stays at the 1 sent
  // earlier.
  run = std::make_shared<ScriptedAutofixRun>();
  run->setCarried(true);
  open(AutofixPhase::reconnecting);
  tap("autofix-back");
  EXPECT_EQ(run->restores, 1);
  EXPECT_EQ(sent("autofix_closed"), 1u);
}

TEST_F(AutofixPageTest, TheStuckTunnelOffersAStopOrARetryAfterAFailedStop) {
  open(AutofixPhase::tunnelStuck);
  tap("autofix-stop-reconnect");
  EXPECT_EQ(run->stops, 1);
  EXPECT_FALSE(shows("autofix-retry"));
  // A failed stop swaps the stop button for a retry. The final count of one start also shows that
  // opening on a stuck tunnel, unlike opening on an idle run, starts nothing by itself.
  run->setStopFailed(true);
  to(AutofixPhase::tunnelStuck);
  EXPECT_FALSE(shows("autofix-stop-reconnect"));
  tap("autofix-retry");
  EXPECT_EQ(run->starts, 1);
}

TEST_F(AutofixPageTest, TheBodyIsReportedOncePerPhaseAsANotice) {
  // The log has to exist before the page opens, because the notice for the first phase is sent
  // during the opening.
  visuals_test::EventLog log;
  run->setAttempt("att-1");
  run->setError("api_unreachable");
  open(AutofixPhase::failed);
  // Entering the same phase again must not send a second notice; the count of 1 below covers both
  // entries.
  to(AutofixPhase::failed);
  ASSERT_EQ(log.count("ui_notice_shown"), 1u);
  // This reference points into the log, and a further event may move the stored entries. It is
  // therefore read before the next phase change, and later checks fetch back() again.
  const auto& p = log.events.back().second;
  EXPECT_EQ(p["screen"], "AutofixPage");
  EXPECT_EQ(p["reason"], "autofix_failed");
  EXPECT_EQ(p["severity"], "error");
  EXPECT_EQ(p["presentation"], "banner");
  EXPECT_EQ(p["service_id"], "svc-7");
  EXPECT_EQ(p["attempt_id"], "att-1");
  to(AutofixPhase::noInternet);
  ASSERT_EQ(log.count("ui_notice_shown"), 2u);
  // The reason is autofix_ followed by the phase's name as the enum spells it, capitals included,
  // so renaming a phase would change the reported value. The severity also follows the phase.
  EXPECT_EQ(log.events.back().second["reason"], "autofix_noInternet");
  EXPECT_EQ(log.events.back().second["severity"], "warning");
}

}  // namespace
}  // namespace quelvo::autofix_test

// Flow B's operations: the start beside the quiz page, the snack bars after a connected start,
// the pause around sign-in and checkout, and the B/C ended page.
#include "features/nopay/screens/nopay_flow_b.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/flow_b/nopay_quiz_plan.h"
#include "features/nopay/flow_bc/nopay_bc_ended_page.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_bc/nopay_live_side.h"
#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/screens/nopay_flag_hold.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/scheduler.h"
#include "models/place_text.h"
#include "utils/page_registry.h"
#include "widgets/route.h"

namespace quelvo {

namespace {

// Forgets the start's quiz session on every way out of a start.
class NopayBSessionOff {
 public:
  explicit NopayBSessionOff(NopayFlowB& flow) : flow_(flow) {}
  ~NopayBSessionOff() { flow_.quizSession.reset(); }
  NopayBSessionOff(const NopayBSessionOff&) = delete;
  NopayBSessionOff& operator=(const NopayBSessionOff&) = delete;

 private:
  NopayFlowB& flow_;
};

// Null for any engine other than the live one; callers then fall back to what flow A does.
NopayBcLive* nopayBcLiveOf(NopayEngine& engine) {
  auto* live = dynamic_cast<NopayLiveEngine*>(&engine);
  return live ? &live->bc() : nullptr;
}

// The started record, or none when the start ended first.
Task<std::optional<NopayQuizStarted>> nopayStartedOrEnd(
    const std::shared_ptr<NopayQuizSession>& session, const Task<NopayStartResult>& start) {
  // Two callbacks share this completer, and whichever finishes first decides the answer. A start
  // that fails before the quiz data is ready thus cannot leave the caller waiting on the gate.
  Completer<std::optional<NopayQuizStarted>> first;
  // Weak: the session owns the gate, and a gate that never completes must not keep it.
  std::weak_ptr<NopayQuizSession> weak = session;
  session->startedGate().onDone([first, weak] {
    const auto s = weak.lock();
    first.complete(s ? s->started : std::nullopt);
  });
  start.onDone([first] { first.complete(std::nullopt); });
  return first.future();
}

}  // namespace

NopayFlowB::NopayFlowB(NopayEngine& e, const NopayHomeCallbacks& c) : NopayFlowA(e, c) {
  // The copy is built when `keepFlow` asks for it, not here, so its countdown shows the time left
  // at that moment.
  keepFlow.signinCopy = [this] { return _b9(); };
}

NopayBcEvents& NopayFlowB::_log() {
  if (!log_) log_.emplace(engine.sink());
  return *log_;
}

Task<void> NopayFlowB::startTapped(NopayFlowContext ctx, NpTarget target) {
  // `_start` tests the same flag, but this test must come first: a second tap that got as far as
  // `sessionOff` would, on leaving, reset the quiz session of the start still running.
  if (_starting) co_return;
  const auto self = shared_from_this();
  // Covers the whole start, because `onConnected` still reads the plan from the session after the
  // connection is up.
  NopayBSessionOff sessionOff(*this);
  // No offer check first: the start itself answers a refusal.
  Task<void> starting = _start(std::move(ctx), target, _starting, false);
  co_await starting;
}

Task<NopayStartResult> NopayFlowB::startEngine(std::string attemptId, bool otherVpnAccepted) {
  if (NopayBcLive* bc = nopayBcLiveOf(engine)) {
    // Each run gets a new session, a retry included, so answers from an earlier try are not
    // carried over. It is stored before the start because `beforePicking` reads it next.
    quizSession = std::make_shared<NopayQuizSession>();
    return bc->startWithQuiz(quizSession, std::move(attemptId), otherVpnAccepted);
  }
  return NopayFlowA::startEngine(std::move(attemptId), otherVpnAccepted);
}

// Opens the quiz once its data is ready and answers whether a plan was submitted. Without a
// session, as with an engine that is not live, it answers true at once.
Task<bool> NopayFlowB::beforePicking(NopayFlowContext ctx, Task<NopayStartResult> start) {
  // A local copy, so that everything below works on this start's session even if the member is
  // reset or replaced.
  const std::shared_ptr<NopayQuizSession> session = quizSession;
  if (!session) co_return true;
  const auto self = shared_from_this();
  Task<std::optional<NopayQuizStarted>> waiting = nopayStartedOrEnd(session, start);
  const std::optional<NopayQuizStarted> started = co_await waiting;
  BuildContext* c = ctx.get();
  if (!started || !c) co_return false;

  const bool mayOpen = nopayQuizMayOpen(*c) && pages().has(kNopayQuizPageRoute);
  NopayNavigatorHandle navigator(ctx);
  NavigatorState* nav = navigator.get();
  if (!mayOpen || !nav) {
    // Something lies over the home page: the trial goes on without the quiz.
    _log().quizSkipped(0);
    // The start still needs a plan to pick by, so one is made from the skipped answers and
    // submitted in the quiz's place.
    const NopayQuizAnswers answers = nopaySkippedAnswers({}, 0, nopayEntryHome(*started));
    session->answers = answers;
    session->submit(nopaySkipPlan(answers, session->measure));
    co_return true;
  }

  // The callback below is registered before the page is opened, so it shares this slot and reads
  // the route only when the start ends. `openOn` fills the slot in between.
  auto quizRoute = std::make_shared<std::weak_ptr<Route>>();
  // A start that ends under the open quiz takes it away; the picker gets no plan.
  start.onDone([quizRoute, session, navigator] {
    const auto open = quizRoute->lock();
    // After a normal quiz the route has already closed by the time the start ends, and nothing is
    // cancelled.
    if (!open || !open->isActive()) return;
    session->cancel();
    NavigatorState* n = navigator.get();
    if (n && n->contains(*open)) n->removeRoute(*open);
  });
  Task<std::any> pushing =
      pages().openOn(*nav, kNopayQuizPageRoute, NopayQuizArgs{&engine, session}, quizRoute.get());
  const std::any result = co_await pushing;
  // The pointer form of the cast gives null instead of throwing when the page closed without a
  // bool, so a dismissed or removed quiz counts as not submitted.
  const bool* answer = std::any_cast<bool>(&result);
  const bool submitted = answer && *answer;
  // A quiz closed without a plan while the start still picks ends the pick; a start that has
  // already ended has none to cancel.
  if (!submitted && !start.done()) {
    if (auto live = nopayLiveSide(engine)) live->cancelPick();
  }
  co_return submitted;
}

// Compares the plan with the route that came up and shows at most one snack bar; a route that
// matches the plan shows none.
Task<void> NopayFlowB::onConnected(NopayFlowContext ctx, NopayStartResult result) {
  const auto self = shared_from_this();
  const std::optional<NopayPickPlan> plan = quizSession ? quizSession->plan : std::nullopt;
  const bool pairPlanned = plan && plan->pairFirst.value_or(false);
  const std::optional<std::string> wanted = plan ? plan->wantedExitCountry() : std::nullopt;
  const std::string wantedName = plan ? plan->exitName : std::string();
  const NopayHomeView& view = engine.view();
  // Copied by value, so the snack bar names the exit as it was on connecting, even if the view
  // changes during the one-second wait.
  const NopayPlace exit = view.exitPlace;
  const bool entryHome = view.entryHome;
  // Only the actual country is upper-cased, so the wanted code has to be upper case already.
  // Wanted "DE" with exit "de" is no move; with exit "nl" it becomes "NL" and is one. An unknown
  // exit country or a missing wanted name never counts as a move.
  const bool moved =
      wanted && !wantedName.empty() && !exit.country.empty() && upperAscii(exit.country) != *wanted;

  enum class Snack { none, pairFailed, exitChanged, pairConnected } snack = Snack::none;
  // On a single route a failed pair outranks a changed exit, and its snack bar carries the wanted
  // name when both apply. On a pair a changed exit outranks the news of the pair, which is told
  // only when no pair was planned.
  if (!result.pair) {
    if (pairPlanned) {
      snack = Snack::pairFailed;
    } else if (moved) {
      snack = Snack::exitChanged;
    }
  } else if (!pairPlanned || moved) {
    snack = moved ? Snack::exitChanged : Snack::pairConnected;
  }
  if (snack == Snack::none) co_return;
  Task<void> waiting = sleep(std::chrono::seconds(1));
  co_await waiting;
  BuildContext* c = ctx.get();
  if (!c) co_return;
  NopayUiEvents& ui = engine.ui();
  switch (snack) {
    case Snack::pairFailed:
      NopaySnackbars::pairFailedSingle(
          *c, ui, exit.countryName, entryHome,
          moved ? std::optional<std::string>(wantedName) : std::nullopt);
      break;
    case Snack::exitChanged:
      NopaySnackbars::exitChanged(*c, ui, exit.countryName, wantedName);
      break;
    case Snack::pairConnected:
      NopaySnackbars::pairConnected(*c, ui, entryHome);
      break;
    case Snack::none:
      break;
  }
}

Task<void> NopayFlowB::warning(NopayFlowContext ctx, int leftSec) {
  const auto self = shared_from_this();
  const NopayHomeView& view = engine.view();
  // A guest without a bonus gets no warning sheet in this flow, not even in the last minute.
  if (!view.bonusGranted && !view.signedIn) co_return;
  Task<void> warning = NopayFlowA::warning(ctx, leftSec);
  co_await warning;
}

Task<void> NopayFlowB::showEnd(NopayFlowContext ctx, NopayEndInfo end) {
  return _showEnd(std::move(ctx), std::move(end), _endOpen);
}

Task<std::optional<NopayEndAnswer>> NopayFlowB::_endPage(NavigatorState& nav, NopayEndInfo end) {
  // The page is pushed first and the report sent while it is open. `seenSent` then keeps
  // `_endAnswered` from reporting the same end twice.
  Task<std::string> showing = pushNopayBcEnded(nav, engine, std::move(end), false);
  // Flow B tells the server of the end as its page shows.
  spawn(engine.endSeen(), "trial end seen");
  const std::string action = co_await showing;
  co_return NopayEndAnswer{.action = nopayMatchWire<NpEndAction>(std::string_view(action)),
                           .seenSent = true};
}

Task<void> NopayFlowB::signIn(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  Task<void> paused =
      _paused(NopayHeartbeatCause::signin, [this, ctx] { return NopayFlowA::signIn(ctx); });
  co_await paused;
}

Task<void> NopayFlowB::keep(NopayFlowContext ctx, bool preferTrial, NpRegisterReason reason) {
  const auto self = shared_from_this();
  // A guest who wants to keep the route has to sign in first, so the pause is reported as a
  // sign-in instead of a checkout.
  const NopayHeartbeatCause cause =
      engine.view().signedIn ? NopayHeartbeatCause::checkout : NopayHeartbeatCause::signin;
  Task<void> paused = _paused(cause, [this, ctx, preferTrial, reason] {
    return NopayFlowA::keep(ctx, preferTrial, reason);
  });
  co_await paused;
}

// Runs the action between a pause and a resume, but only for a live engine with a running test.
// The stage is judged on entry, so a test that leaves `running` during the action is still
// resumed.
Task<void> NopayFlowB::_paused(NopayHeartbeatCause cause, std::function<Task<void>()> action) {
  const auto self = shared_from_this();
  NopayBcLive* bc = nopayBcLiveOf(engine);
  if (!bc || engine.view().stage != NopayHomeStage::running) {
    Task<void> running = action();
    co_await running;
    co_return;
  }
  // Calls can nest: a sign-in takes the depth to 1, and the keep prompt after it may call `keep`,
  // taking it to 2. Only the step from 0 to 1 pauses and only the step back to 0 resumes, so the
  // inner call's end does not restart things under the outer one.
  if (_pauseDepth++ == 0) {
    Task<void> pausing = bc->pause(cause);
    co_await pausing;
  }
  // C++ does not allow `co_await` inside a catch handler, so the exception is stored, the resume
  // is awaited outside, and the exception is thrown again afterwards. Without this a failed action
  // would leave the trial paused.
  std::exception_ptr failure;
  try {
    Task<void> running = action();
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  if (--_pauseDepth == 0) {
    Task<void> resuming = bc->resume();
    co_await resuming;
  }
  if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<const NopaySigninCopy> NopayFlowB::_b9() {
  _log().screen("B9");
  // A missing time counts as 0 and a negative one is raised to 0, so the chip never shows a
  // countdown below zero.
  const int64_t left = std::max<int64_t>(0, engine.view().remainingSeconds.value_or(0));
  return std::make_shared<const NopaySigninCopy>(
      NopaySigninCopy{npBcTr("b9_text"), npBcTr("b9_chip", {{"time", npCountdown(left)}})});
}

}  // namespace quelvo

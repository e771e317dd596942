// Flow C's operations: the start without an offer check, the test drive once connected, the gate
// at the end of stage 1, and stage 2 after a sign-in. Everything else is flow A's.
#include "features/nopay/screens/nopay_flow_c.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "features/nopay/flow_bc/nopay_bc_ended_page.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_bc/nopay_live_side.h"
#include "features/nopay/flow_c/nopay_c_checks_page.h"
#include "features/nopay/flow_c/nopay_c_gate_page.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/screens/nopay_flag_hold.h"
#include "pages/home/home_hooks.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo {

namespace {

// The B/C step, with the flow's default when the B/C view is absent.
int nopayCStep(const NopayHomeView& view, int absent) { return view.bc ? view.bc->step : absent; }

// Opens a page of the flow on the navigator and answers what it pops with (nothing without one).
template <class Args>
Task<std::any> nopayOpenPage(NavigatorState* nav, const char* route, const Args& args,
                             std::weak_ptr<Route>* keep = nullptr) {
  // With no navigator the task is finished already and holds an empty value, so callers go on
  // without an answer instead of waiting.
  if (!nav) return readyTask(std::any{});
  return pages().openOn(*nav, route, args, keep);
}

void nopayPlainSnack(const NopayFlowContext& ctx, const std::string& key,
                     const std::string& message) {
  BuildContext* c = ctx.get();
  SnackBarHostState* host = c ? snackBarsOf(*c) : nullptr;
  if (host) host->show({.key = Key("nopay-snackbar-" + key), .message = message});
}

}  // namespace

NopayFlowC::NopayFlowC(NopayEngine& e, const NopayHomeCallbacks& c) : NopayFlowA(e, c) {}

NopayBcEvents& NopayFlowC::_log() {
  if (!log_) log_.emplace(engine.sink());
  return *log_;
}

Task<void> NopayFlowC::ctaTapped(NopayFlowContext ctx) {
  // Held in the coroutine's frame so that the flow outlives the awaits below, even if the hooks
  // swap in another flow meanwhile.
  const auto self = shared_from_this();
  const NopayHomeView& view = engine.view();
  // A guest in the return window whose stage 2 is still open goes to the gate; any other tap is
  // left to flow A.
  if (view.stage == NopayHomeStage::returnWindow && view.bc && view.bc->stage2Open &&
      !view.signedIn) {
    engine.ui().tap(NpTarget::card, view.remainingSeconds);
    Task<void> gating = _gate(ctx);
    co_await gating;
    co_return;
  }
  Task<void> flowA = NopayFlowA::ctaTapped(ctx);
  co_await flowA;
}

Task<void> NopayFlowC::startTapped(NopayFlowContext ctx, NpTarget target) {
  // No offer check first: a refusal comes back as the start's result.
  return _start(std::move(ctx), target, _starting, false);
}

Task<void> NopayFlowC::onConnected(NopayFlowContext ctx, NopayStartResult) {
  // Spawned and not awaited: openDrive ends only when its page is popped, and the caller would be
  // held until then.
  if (ctx.mounted()) spawn(openDrive(ctx), "nopay test drive");
  return readyTask();
}

Task<void> NopayFlowC::warning(NopayFlowContext ctx, int leftSec) {
  const NopayHomeView& view = engine.view();
  // A guest in stage 1 gets no last-minute sheet; the test drive shows its strip instead.
  if (!view.bonusGranted && !view.signedIn && nopayCStep(view, 1) < 2) return readyTask();
  // Reached with a granted bonus, a signed-in user or step 2 and up. A view without the B/C part
  // counts as step 1, so a plain guest has already returned.
  return NopayFlowA::warning(ctx, leftSec);
}

Task<void> NopayFlowC::changeCountry(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  const NopayHomeView& view = engine.view();
  // A failed first country with a switch left is the one case that still changes the country,
  // through flow A.
  if (view.firstFailed() && (view.switchesUnlimited || view.switchesLeft > 0)) {
    Task<void> changing = NopayFlowA::changeCountry(ctx);
    co_await changing;
    co_return;
  }
  // May be empty. The sign-in branch below needs a known time, so an unknown one leads to the test
  // drive. For a running stage 1 guest, 120 seconds left opens the sign-in and 121 opens the
  // drive.
  const std::optional<int64_t> left = view.remainingSeconds;
  if (view.stage == NopayHomeStage::running && left && *left <= 120 && nopayCStep(view, 1) <= 1 &&
      !view.signedIn) {
    engine.ui().tap(NpTarget::bonusHint, left);
    Task<void> signing = signInForStage2(ctx);
    co_await signing;
    co_return;
  }
  engine.ui().tap(NpTarget::card, left);
  Task<void> driving = openDrive(ctx);
  co_await driving;
}

Task<void> NopayFlowC::showEnd(NopayFlowContext ctx, NopayEndInfo end) {
  // A second end reported while the first is still being shown is dropped here.
  if (_endOpen) co_return;
  const auto self = shared_from_this();
  NopayFlagHold hold(_endOpen);
  NopayNavigatorHandle navigator(ctx);
  // The test drive has to go before the gate or the ended page opens, or it would be left lying
  // under them. The navigator is asked first because the route may no longer be on it.
  if (const auto drive = _driveRoute.lock(); drive && drive->isActive()) {
    NavigatorState* nav = navigator.get();
    if (nav && nav->contains(*drive)) nav->removeRoute(*drive);
    _driveRoute.reset();
  }
  {
    // The reference stays inside this block and is not read after an await, since the engine may
    // build a new view meanwhile.
    const NopayHomeView& view = engine.view();
    // Only a guest whose stage 1 ran out with the bonus still available gets the gate. The same
    // end at step 2, or with another reason, shows the ended page.
    if (view.bc && !view.signedIn && end.reason == "expired" && view.bc->step <= 1 &&
        view.bonusAvailable) {
      Task<void> gating = _gate(ctx);
      co_await gating;
      co_return;
    }
  }
  Task<std::optional<std::string>> showing = resultAs<std::string>(
      nopayOpenPage(navigator.get(), kNopayEndedRoute,
                    NopayEndedArgs{.engine = &engine, .end = end, .bc = true, .flowC = true}));
  const std::optional<std::string> answer = co_await showing;
  Task<void> answered = _endAnswered(ctx, nopayMatchWire<NpEndAction>(answer), false);
  co_await answered;
}

// Goes straight to stage 2 with no sign-in step of its own, unlike the gate's choices, which pass
// through signInForStage2.
Task<void> NopayFlowC::_endBonus(NopayFlowContext ctx) { return _stage2(std::move(ctx)); }

Task<void> NopayFlowC::_gate(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  NopayNavigatorHandle navigator(ctx);
  Task<std::optional<NopayGateChoice>> showing = resultAs<NopayGateChoice>(
      nopayOpenPage(navigator.get(), kNopayGateRoute, NopayGateArgs{&engine}));
  const std::optional<NopayGateChoice> choice = co_await showing;
  // For a sign-in choice the end is marked as seen before the sign-in starts. Otherwise, also when
  // the gate closes without a choice, that call runs in the background and holds nothing up.
  if (choice && nopayGateMethod(*choice)) {
    Task<void> seen = engine.endSeen();
    co_await seen;
  } else {
    spawn(engine.endSeen(), "nopay end seen");
  }
  if (!choice || !ctx.mounted()) co_return;
  switch (*choice) {
    case NopayGateChoice::apple: {
      Task<void> signing = signInForStage2(ctx, LoginAutoStart::apple, false);
      co_await signing;
      break;
    }
    case NopayGateChoice::google: {
      Task<void> signing = signInForStage2(ctx, LoginAutoStart::google, false);
      co_await signing;
      break;
    }
    case NopayGateChoice::email: {
      // With no provider and the default signUp, this opens the sign-up form. signUp is read only
      // when no provider is given.
      Task<void> signing = signInForStage2(ctx);
      co_await signing;
      break;
    }
    case NopayGateChoice::keep: {
      Task<void> keeping = keep(ctx);
      co_await keeping;
      break;
    }
    case NopayGateChoice::later:
      break;
  }
}

Task<void> NopayFlowC::signInForStage2(NopayFlowContext ctx, std::optional<LoginAutoStart> provider,
                                       bool signUp) {
  const auto self = shared_from_this();
  engine.ui().registerShown(NpRegisterReason::bonus);
  const NopayHomeCallbacks& home = callbacks();
  // A missing callback opens nothing, and the check below then decides alone whether stage 2
  // follows.
  if (!provider && home.openAuth) {
    Task<void> opening = home.openAuth(signUp);
    co_await opening;
  } else if (provider && home.openAuthAutoStart) {
    Task<void> opening = home.openAuthAutoStart(*provider);
    co_await opening;
  }
  // An abandoned sign-in leaves the guest where the trial is.
  if (!ctx.mounted() || !engine.view().signedIn) co_return;
  // Relies on the engine's view showing the sign-in by the time the auth task ends; otherwise the
  // method has already returned as if it was abandoned.
  Task<void> resuming = _stage2(ctx);
  co_await resuming;
}

Task<void> NopayFlowC::_stage2(NopayFlowContext ctx) {
  auto* live = dynamic_cast<NopayLiveEngine*>(&engine);
  if (!live) co_return;
  const auto self = shared_from_this();
  // Read before the resume, which may change the stage. It picks the message and decides whether
  // the test drive has to be opened.
  const bool wasRunning = engine.view().stage == NopayHomeStage::running;
  Task<bool> resuming = live->bc().resumeStage2();
  const bool resumed = co_await resuming;
  if (!ctx.mounted()) co_return;
  if (!resumed) {
    nopayPlainSnack(ctx, "stage2-failed", npBcTr("stage2_failed"));
    co_return;
  }
  const NopayHomeView& view = engine.view();
  // The default of 0 makes a view without the B/C part leave here, so view.bc is set on the next
  // line.
  if (nopayCStep(view, 0) <= 1) co_return;
  const std::string minutes = std::to_string(view.bc->stage2Minutes);
  _log().stage2Snackbar();
  nopayPlainSnack(ctx, "stage2",
                  npBcTr(wasRunning ? "c6_snack_more" : "c6_snack", {{"m", minutes}}));
  // Runs alongside the keep prompt below; awaiting it would delay the prompt until the page is
  // popped.
  if (!wasRunning) spawn(openDrive(ctx), "nopay test drive");
  if (!ctx.mounted()) co_return;
  Task<void> prompting = promptKeepAfterBonus(ctx);
  co_await prompting;
}

Task<void> NopayFlowC::openDrive(NopayFlowContext ctx) {
  if (const auto open = _driveRoute.lock(); open && open->isActive()) co_return;
  NopayNavigatorHandle navigator(ctx);
  NavigatorState* nav = navigator.get();
  if (!nav || !pages().has(kNopayTestDrivePageRoute)) co_return;
  const auto self = shared_from_this();
  // The page's actions hold the flow weakly: a page that outlives its flow does nothing.
  const std::weak_ptr<NopayFlowA> weak = weak_from_this();
  NopayTestDriveArgs drive{.engine = &engine};
  drive.keep = [weak](NopayFlowContext page) -> Task<void> {
    const auto flow = weak.lock();
    return flow ? flow->keep(std::move(page)) : readyTask();
  };
  drive.signIn = [weak](NopayFlowContext page) -> Task<void> {
    // The weak pointer was taken from this NopayFlowC, so the downcast matches the object; an
    // expired one stays null and the action does nothing.
    const auto flow = std::static_pointer_cast<NopayFlowC>(weak.lock());
    return flow ? flow->signInForStage2(std::move(page)) : readyTask();
  };
  std::weak_ptr<Route> pushed;
  Task<std::any> showing = nopayOpenPage(nav, kNopayTestDrivePageRoute, drive, &pushed);
  // Stored before the await, because the check at the top of this method and showEnd need the
  // route while the page is up.
  _driveRoute = pushed;
  co_await showing;
  // Cleared only if it is still this call's route: showEnd may have removed it and another call
  // may have stored a newer one during the wait.
  if (_driveRoute.lock() == pushed.lock()) _driveRoute.reset();
}

}  // namespace quelvo

// Flow A: one tap starts a test, the picking page shows the search, and the start's result ends
// in a screen event, a sheet, a dialog or the card's stage. `_run`, `_show` and `_turnOn` serve
// flows B and C as well.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "features/nopay/flow_bc/nopay_live_side.h"
#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/screens/nopay_flag_hold.h"
#include "features/nopay/screens/nopay_flow.h"
#include "features/nopay/screens/nopay_picking_page.h"
#include "features/nopay/screens/nopay_unavailable_sheets.h"
#include "features/nopay/settings/nopay_server_settings_page.h"
#include "foundation/scheduler.h"
#include "foundation/uuid.h"
#include "models/place_text.h"
#include "pages/home/home_hooks.h"
#include "services/my_vpn/vpn_permission_settings.h"
#include "utils/page_registry.h"

namespace quelvo {

namespace {

// Takes the picking routes off the navigator once the start has ended, even when it threw;
// nothing once the navigator is gone. Routes are removed, never popped.
class NopayPickingRoutesOff {
 public:
  // The flow is held by reference only, so whoever makes this guard must keep the flow alive for
  // longer; `_run` does so by declaring `self` first, as locals are destroyed in reverse order.
  NopayPickingRoutesOff(NopayFlowA& flow, NopayNavigatorHandle navigator)
      : flow_(flow), navigator_(navigator) {}
  ~NopayPickingRoutesOff() { takeOff(); }
  NopayPickingRoutesOff(const NopayPickingRoutesOff&) = delete;
  NopayPickingRoutesOff& operator=(const NopayPickingRoutesOff&) = delete;

  // Works once. `_run` calls it as soon as the result is in, and the destructor's call then does
  // nothing; when the start throws, the destructor's call is the one that does the work.
  void takeOff() {
    if (done_) return;
    done_ = true;
    NavigatorState* nav = navigator_.get();
    // A route the user has already closed is no longer active and is skipped, and `contains` keeps
    // a route of some other navigator from being removed here.
    auto take = [nav](const std::shared_ptr<Route>& route) {
      if (nav && route && route->isActive() && nav->contains(*route)) nav->removeRoute(*route);
    };
    const auto mine = pushed.lock();
    take(mine);
    // `reopenPicking` may have pushed another page during the search. If the user closed the first
    // page and tapped the ring, `mine` is gone or inactive and `reopened` is the page still
    // showing, so both are looked at, but one and the same route is taken only once.
    const auto reopened = flow_._pickingRoute.lock();
    if (reopened != mine) take(reopened);
    flow_._pickingRoute.reset();
  }

  // Empty until `_run` has pushed the page, and weak so that this guard does not keep a closed
  // route alive.
  std::weak_ptr<Route> pushed;

 private:
  NopayFlowA& flow_;
  NopayNavigatorHandle navigator_;
  bool done_ = false;
};

// Pushes the picking page over the navigator without waiting for it; none without a page.
std::shared_ptr<Route> nopayPushPicking(NavigatorState& navigator, NopayEngine& engine) {
  // The route is read back straight after the spawn, so this relies on `openOn` filling it in
  // before its first wait; with nothing filled in, the result is null, which the callers store as
  // "no page".
  std::weak_ptr<Route> pushed;
  Task<std::any> pushing =
      pages().openOn(navigator, kNopayPickingRoute, NopayPickingArgs{&engine}, &pushed);
  spawn(pushing, "nopay picking page");
  return pushed.lock();
}

// The stages in which a tap means "try again". The ring and the card button share this test, so a
// stage added here changes both.
bool nopayRetryStage(NopayHomeStage stage) {
  return stage == NopayHomeStage::failed || stage == NopayHomeStage::offline ||
         stage == NopayHomeStage::apiDown;
}

}  // namespace

// `keepFlow` gets its own copies of four callbacks, while the whole set is kept behind a pointer
// because the header only declares the struct.
NopayFlowA::NopayFlowA(NopayEngine& e, const NopayHomeCallbacks& c)
    : engine(e),
      keepFlow(e, NopayKeepHost{c.addServer, c.reloadServices, c.ownVpnCount, c.connectOwn}),
      callbacks_(std::make_unique<const NopayHomeCallbacks>(c)) {}

// Defined here, where the callbacks struct is a complete type; the `unique_ptr` to it could not be
// destroyed from the header alone.
NopayFlowA::~NopayFlowA() = default;

std::string NopayFlowA::_newAttempt() {
  auto live = nopayLiveSide(engine);
  if (!live) return "";
  std::string id = lowerAscii(uuidV4());
  // When the controller is busy the id is still returned, but the attempt under way stays the
  // registered one.
  if (live->idle()) live->beginAttempt(id);
  return id;
}

// With the inert engine `_newAttempt` gave out an empty id, so there is nothing to drop.
void NopayFlowA::_dropAttempt(const std::string& attemptId) {
  if (nopayLiveSide(engine)) engine.dropAttempt(attemptId);
}

Task<void> NopayFlowA::startTapped(NopayFlowContext ctx, NpTarget target) {
  return _start(std::move(ctx), target, _starting, true);
}

Task<void> NopayFlowA::_start(NopayFlowContext ctx, NpTarget target, bool& starting,
                              bool checkOffer) {
  // This test must come before the hold is made: a second call that built a hold and then left
  // would clear the flag the first call still relies on.
  if (starting) co_return;
  // Declared before the hold, so the flow still exists when the hold's destructor writes to its
  // flag.
  const auto self = shared_from_this();
  NopayFlagHold hold(starting);
  // The attempt is registered before the tap is reported. From here until `_run`, each early way
  // out drops it again.
  const std::string attemptId = _newAttempt();
  engine.ui().tap(target);
  if (!ctx.mounted()) {
    _dropAttempt(attemptId);
    co_return;
  }
  // A value from `ensureOffer` is a refusal and is shown by `_show` just like one from the start
  // itself; no value means the start may go on.
  if (checkOffer) {
    Task<std::optional<NopayStartResult>> checking = engine.ensureOffer();
    const std::optional<NopayStartResult> refusal = co_await checking;
    if (refusal) {
      if (ctx.mounted()) {
        Task<void> showing = _show(ctx, attemptId, *refusal);
        co_await showing;
      }
      _dropAttempt(attemptId);
      co_return;
    }
    if (!ctx.mounted()) {
      _dropAttempt(attemptId);
      co_return;
    }
  }
  // Looked up after the offer check, so the disclosure is the one that holds now; without a live
  // side the event carries none.
  auto live = nopayLiveSide(engine);
  engine.ui().disclosureShown(live ? live->disclosure() : std::nullopt);
  engine.ui().disclosureAccepted();
  Task<void> running = _run(ctx, attemptId);
  co_await running;
}

// Launches the start, lets `beforePicking` decide whether the picking page belongs over it, then
// waits for that same start and hands its result to `_show`. A retry chosen there comes back here,
// and each pass has its own route guard.
Task<void> NopayFlowA::_run(NopayFlowContext ctx, std::string attemptId, bool otherVpnAccepted) {
  const auto self = shared_from_this();
  NopayNavigatorHandle navigator(ctx);
  NopayPickingRoutesOff routes(*this, navigator);
  // The start is made before `beforePicking` is asked because flow B watches this task to learn
  // whether the start ended ahead of its quiz.
  Task<NopayStartResult> start = startEngine(attemptId, otherVpnAccepted);
  Task<bool> asking = beforePicking(ctx, start);
  const bool picking = co_await asking;
  // Flow B is left out even when its `beforePicking` answers true, as it does when the quiz cannot
  // be opened.
  if (picking && kind() != NopayFlow::b && ctx.mounted()) {
    if (NavigatorState* nav = navigator.get()) {
      auto route = nopayPushPicking(*nav, engine);
      // Recorded in two places: the guard needs the route to remove it, and the flow needs it so
      // that `reopenPicking` can tell the page is already up.
      routes.pushed = route;
      _pickingRoute = route;
    }
  }
  // Waited for even when no picking page was wanted, since the result still has to be shown.
  const NopayStartResult result = co_await start;
  // Comes before the mounted test, so the page also goes when the home page has gone, and before
  // `_show`, so its dialogs and sheets do not open over a finished search.
  routes.takeOff();
  if (!ctx.mounted()) co_return;
  Task<void> showing = _show(ctx, attemptId, result, otherVpnAccepted);
  co_await showing;
}

// Turns each result into its event, dialog or sheet. Every case but `refused` returns from inside
// the switch; `refused` goes on below it. The retries for permission, approval and another VPN
// reuse the attempt id, while a refused start gets a new one.
Task<void> NopayFlowA::_show(NopayFlowContext ctx, std::string attemptId, NopayStartResult result,
                             bool otherVpnAccepted) {
  const auto self = shared_from_this();
  NopayUiEvents& ui = engine.ui();
  switch (result.kind) {
    case NopayStartResultKind::connected: {
      Task<void> connected = onConnected(ctx, result);
      co_await connected;
      co_return;
    }
    case NopayStartResultKind::pickFailed:
      ui.screen(NpScreen::a10);
      co_return;
    case NopayStartResultKind::permissionDenied: {
      BuildContext* c = ctx.get();
      if (!c) co_return;
      NopaySnackbars::permissionDenied(*c, ui);
      Task<bool> asking = NopayDialogs::permission(*c, ui);
      const bool again = co_await asking;
      if (again && ctx.mounted()) {
        // The earlier consent is passed on. If the user accepted the other VPN and the retry then
        // ended in a denied permission, this run still carries true and does not lose that answer.
        Task<void> retry = _run(ctx, attemptId, otherVpnAccepted);
        co_await retry;
      }
      co_return;
    }
    case NopayStartResultKind::sysextApproval:
    case NopayStartResultKind::sysextLocation: {
      BuildContext* c = ctx.get();
      if (!c) co_return;
      const bool approval = result.kind == NopayStartResultKind::sysextApproval;
      Task<bool> asking = NopayDialogs::sysext(
          *c, engine.ui(), approval ? NopaySysextIssue::approval : NopaySysextIssue::location);
      const bool again = co_await asking;
      // Only the approval issue leads to another run; for the location issue the dialog's answer
      // changes nothing.
      if (approval && again && ctx.mounted()) {
        Task<void> retry = _run(ctx, attemptId, otherVpnAccepted);
        co_await retry;
      }
      co_return;
    }
    case NopayStartResultKind::cancelled:
      co_return;
    case NopayStartResultKind::otherVpn: {
      BuildContext* c = ctx.get();
      if (!c) co_return;
      Task<NopayUnavailableAction> asking =
          showNopayUnavailable(*c, engine, NopayUnavailableKind::otherVpn);
      const NopayUnavailableAction action = co_await asking;
      if (action == NopayUnavailableAction::retry && ctx.mounted()) {
        // Choosing retry on this sheet is the consent, hence the true.
        Task<void> retry = _run(ctx, attemptId, true);
        co_await retry;
      }
      co_return;
    }
    case NopayStartResultKind::unreachable:
      ui.screen(NpScreen::a13, "api_unreachable");
      ui.unavailable(NpUnavailable::apiUnreachable);
      co_return;
    case NopayStartResultKind::busy:
      ui.error("start", "already_running");
      co_return;
    case NopayStartResultKind::refused:
      break;
  }

  // Refused.
  const NopayHomeView& view = engine.view();
  // Tested before the error is looked at, so an offline refusal is reported as offline and opens
  // no sheet, whatever error came with it.
  if (view.stage == NopayHomeStage::offline) {
    ui.screen(NpScreen::a13, "offline");
    ui.unavailable(NpUnavailable::offline);
    co_return;
  }
  // No kind comes out in two cases: the refusal carried no error, or its error has no sheet of its
  // own.
  const std::optional<NopayUnavailableKind> kind =
      result.error ? nopayUnavailableFor(*result.error) : std::nullopt;
  if (!kind) {
    ui.error("start", "refused",
             result.error ? std::string(nopayWire(result.error->code())) : std::string("none"));
    // These two actions are logged but open no sheet. Any other refusal without a kind gets the
    // general `later` sheet, whose answer is not used.
    const bool quiet =
        result.error && (result.error->action() == NopayErrorAction::hideCard ||
                         result.error->action() == NopayErrorAction::stopForExistingService);
    if (quiet) co_return;
    BuildContext* c = ctx.get();
    if (!c) co_return;
    Task<NopayUnavailableAction> later =
        showNopayUnavailable(*c, engine, NopayUnavailableKind::later);
    co_await later;
    co_return;
  }
  BuildContext* c = ctx.get();
  if (!c) co_return;
  // False as long as the view has no prices.
  const bool weekAvailable = view.prices && view.prices->inputs.trialAvailable();
  Task<NopayUnavailableAction> asking = showNopayUnavailable(*c, engine, *kind, weekAvailable);
  const NopayUnavailableAction action = co_await asking;
  if (!ctx.mounted()) co_return;
  switch (action) {
    case NopayUnavailableAction::signin:
    case NopayUnavailableAction::signup: {
      const bool signup = action == NopayUnavailableAction::signup;
      ui.tap(signup ? NpTarget::sheetSignup : NpTarget::sheetLogin);
      Task<void> opening = callbacks().openAuth(signup);
      co_await opening;
      break;
    }
    case NopayUnavailableAction::retry: {
      // The refused attempt is over, so a new id is taken, and any consent to another VPN has to
      // be given again.
      Task<void> retry = _run(ctx, _newAttempt(), false);
      co_await retry;
      break;
    }
    case NopayUnavailableAction::dismissed:
      break;
  }
}

Task<void> NopayFlowA::_retry(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  if (auto live = nopayLiveSide(engine)) live->clearFailure();
  if (!ctx.mounted()) co_return;
  // A virtual call, so a retry in flow B goes through that flow's own start with a new quiz
  // session.
  Task<void> starting = startTapped(ctx, NpTarget::retry);
  co_await starting;
}

// Tries once, and after a system extension dialog at most once more. The second result is not
// looked at, so a repeated failure brings no further dialog; a failure without such an issue shows
// the `later` sheet.
Task<void> NopayFlowA::_turnOn(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  Task<bool> turning = engine.turnOn();
  const bool on = co_await turning;
  if (on) co_return;
  BuildContext* c = ctx.get();
  if (!c) co_return;
  auto live = nopayLiveSide(engine);
  if (const auto issue = live ? live->sysextIssue() : std::nullopt) {
    Task<bool> asking = NopayDialogs::sysext(*c, engine.ui(), *issue);
    const bool again = co_await asking;
    if (again && ctx.mounted()) {
      Task<bool> second = engine.turnOn();
      co_await second;
    }
    co_return;
  }
  Task<NopayUnavailableAction> later =
      showNopayUnavailable(*c, engine, NopayUnavailableKind::later);
  co_await later;
}

Task<void> NopayFlowA::ringTapped(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  NopayUiEvents& ui = engine.ui();
  const NopayHomeView& view = engine.view();
  // Stage and time are copied before any wait, so the whole call acts on the stage the user
  // tapped.
  const NopayHomeStage stage = view.stage;
  const std::optional<int64_t> left = view.remainingSeconds;
  if (stage == NopayHomeStage::offer) {
    // No tap is logged in this branch or the retry branch, because `_start` reports it with the
    // target it is given; logging it here too would count it twice.
    Task<void> starting = startTapped(ctx, NpTarget::ring);
    co_await starting;
  } else if (stage == NopayHomeStage::picking) {
    ui.tap(NpTarget::ring);
    reopenPicking(ctx);
  } else if (stage == NopayHomeStage::running) {
    ui.tap(NpTarget::ring, left);
    BuildContext* c = ctx.get();
    if (!c) co_return;
    Task<bool> asking = NopayDialogs::stopVpn(*c, ui);
    const bool stop = co_await asking;
    if (!stop || !ctx.mounted()) co_return;
    // Read again because time passes while the dialog is open: a tap at 300 seconds answered 20
    // seconds later should report about 280, not 300.
    ui.stopTapped(engine.view().remainingSeconds);
    Task<void> off = engine.turnOff();
    co_await off;
  } else if (stage == NopayHomeStage::vpnOff) {
    ui.tap(NpTarget::ring, left);
    Task<void> turning = _turnOn(ctx);
    co_await turning;
  } else if (nopayRetryStage(stage)) {
    Task<void> retrying = _retry(ctx);
    co_await retrying;
  }
}

// Stages not named here, picking among them, ignore the tap. The return window leads to keep from
// here, whereas the ring does nothing in it.
Task<void> NopayFlowA::ctaTapped(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  const NopayHomeView& view = engine.view();
  const NopayHomeStage stage = view.stage;
  if (stage == NopayHomeStage::offer) {
    Task<void> starting = startTapped(ctx);
    co_await starting;
  } else if (stage == NopayHomeStage::running || stage == NopayHomeStage::returnWindow) {
    Task<void> keeping = keep(ctx);
    co_await keeping;
  } else if (stage == NopayHomeStage::vpnOff) {
    engine.ui().tap(NpTarget::card, view.remainingSeconds);
    Task<void> turning = _turnOn(ctx);
    co_await turning;
  } else if (nopayRetryStage(stage)) {
    Task<void> retrying = _retry(ctx);
    co_await retrying;
  }
}

// The tap is logged in every stage, but only picking has a page to bring back.
void NopayFlowA::rowTapped(NopayFlowContext ctx) {
  engine.ui().tap(NpTarget::trialRow);
  if (engine.view().stage == NopayHomeStage::picking) reopenPicking(ctx);
}

Task<void> NopayFlowA::gearTapped(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  engine.ui().tap(NpTarget::trialRowGear);
  BuildContext* c = ctx.get();
  if (!c) co_return;
  Task<void> opening = openNopayServerSettings(*c, engine);
  co_await opening;
}

// On an offer with a denied permission or an extension issue, the same link stands for opening the
// settings. Permission is tested first, so with both set only the permission event is sent.
Task<void> NopayFlowA::changeCountry(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  const NopayHomeView& view = engine.view();
  NopayUiEvents& ui = engine.ui();
  const bool offer = view.stage == NopayHomeStage::offer;
  // This desktop has no settings page for either, so the openers answer false; the events still
  // tell what the user wanted.
  if (offer && view.permissionDenied) {
    ui.error("permission", "os_denied", "card_open_settings");
    Task<bool> opening = openVpnPermissionSettings();
    co_await opening;
    co_return;
  }
  if (offer && view.sysextIssue) {
    ui.error("sysext", *view.sysextIssue, "card_open_settings");
    Task<bool> opening = openNopaySysextSettings();
    co_await opening;
    co_return;
  }
  ui.tap(NpTarget::changeCountryLink);
  BuildContext* c = ctx.get();
  if (!c) co_return;
  Task<void> opening = openNopayChangeLocation(*c, engine);
  co_await opening;
}

Task<void> NopayFlowA::onConnected(NopayFlowContext ctx, NopayStartResult result) {
  const auto self = shared_from_this();
  engine.ui().screen(result.pair ? NpScreen::a4b : NpScreen::a4);
  // A single connection is done after its event; only a pair gets the snack bar, a second later,
  // if the home page is still there.
  if (!result.pair) co_return;
  Task<void> waiting = sleep(std::chrono::seconds(1));
  co_await waiting;
  BuildContext* c = ctx.get();
  if (!c) co_return;
  NopaySnackbars::pairConnected(*c, engine.ui(), engine.view().entryHome);
}

// Flow A has nothing to ask first, so the answer is ready at once and the picking page follows the
// tap directly.
Task<bool> NopayFlowA::beforePicking(NopayFlowContext, Task<NopayStartResult>) {
  return readyTask(true);
}

Task<NopayStartResult> NopayFlowA::startEngine(std::string attemptId, bool otherVpnAccepted) {
  return engine.start(std::move(attemptId), otherVpnAccepted);
}

void NopayFlowA::reopenPicking(NopayFlowContext ctx) {
  // Keeps repeated taps from stacking picking pages on each other.
  if (const auto open = _pickingRoute.lock(); open && open->isActive()) return;
  NopayNavigatorHandle navigator(ctx);
  NavigatorState* nav = navigator.get();
  if (!nav) return;
  // Stored in the flow so that the run in progress finds this page and removes it when its start
  // ends.
  _pickingRoute = nopayPushPicking(*nav, engine);
}

// The warnings, the end, sign-in and keep are in nopay_flow_a_end.cpp.

}  // namespace quelvo

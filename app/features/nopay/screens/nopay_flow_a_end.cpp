// Flow A near and at the end of a test: the last-minute sheet of the time warnings, the keep
// prompt after a bonus sign-in, the ended page, and the two ways on from there (sign in for a
// bonus session, keep the tested route). Flows B and C take these unchanged or wrap them.
#include <any>
#include <memory>
#include <optional>
#include <utility>

#include "features/nopay/screens/nopay_flag_hold.h"
#include "features/nopay/screens/nopay_flow.h"
#include "features/nopay/screens/nopay_last_minute_sheet.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"
#include "utils/tv_device.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/trial_home_hooks.h"

namespace quelvo {

namespace {

// The stages in which the keep prompt after a bonus sign-in still makes sense; in any other stage
// `promptKeepAfterBonus` shows nothing.
bool nopayKeepPromptStage(NopayHomeStage stage) {
  return stage == NopayHomeStage::running || stage == NopayHomeStage::vpnOff ||
         stage == NopayHomeStage::returnWindow;
}

}  // namespace

Task<void> NopayFlowA::warning(NopayFlowContext ctx, int leftSec) {
  // A warning that arrives while a sheet, the ended page or a keep is under way is dropped, not
  // queued.
  if (_sheetOpen || _endOpen || keepFlow.busy()) co_return;
  const auto self = shared_from_this();
  // With a granted bonus, 600 seconds left shows the bonus prompt once, and 300 seconds then shows
  // nothing because `_bonusWarned` is set. At 601 neither sheet is due, and at 60 or less the
  // last-minute sheet comes with or without a bonus.
  const bool bonusPrompt =
      leftSec >= 61 && leftSec <= 600 && engine.view().bonusGranted && !_bonusWarned;
  if (leftSec > 60 && !bonusPrompt) co_return;
  BuildContext* c = ctx.get();
  if (!c) co_return;
  // Set only after the context was found, so a prompt that could not be shown is not used up.
  if (bonusPrompt) _bonusWarned = true;
  NopayFlagHold hold(_sheetOpen);
  Task<NopayLastMinuteChoice> showing = showNopayLastMinute(*c, engine, bonusPrompt);
  const NopayLastMinuteChoice choice = co_await showing;
  if (!ctx.mounted()) co_return;
  switch (choice) {
    case NopayLastMinuteChoice::later:
      engine.ui().tap(NpTarget::later);
      break;
    case NopayLastMinuteChoice::signin: {
      engine.ui().tap(NpTarget::bonusHint);
      Task<void> signing = signIn(ctx);
      co_await signing;
      break;
    }
    case NopayLastMinuteChoice::keep: {
      Task<void> keeping = keep(ctx);
      co_await keeping;
      break;
    }
  }
}

// Shown at most once in the flow's life, and only to a signed-in user who has no VPN of their own
// and no checkout already opened.
Task<void> NopayFlowA::promptKeepAfterBonus(NopayFlowContext ctx) {
  if (_sheetOpen || _endOpen || _bonusPromptDone) co_return;
  if (keepFlow.busy() || keepFlow.checkoutOpened) co_return;
  const auto self = shared_from_this();
  const NopayHomeView& view = engine.view();
  if (!view.signedIn || !nopayKeepPromptStage(view.stage)) co_return;
  // The callback may be unset, so it is tested before it is called; without it the prompt is not
  // held back.
  if (callbacks().ownVpnCount && callbacks().ownVpnCount() >= 1) co_return;
  BuildContext* c = ctx.get();
  if (!c) co_return;
  _bonusPromptDone = true;
  NopayFlagHold hold(_sheetOpen);
  Task<NopayLastMinuteChoice> showing = showNopayLastMinute(*c, engine, true);
  const NopayLastMinuteChoice choice = co_await showing;
  if (!ctx.mounted()) co_return;
  if (choice == NopayLastMinuteChoice::later) {
    engine.ui().tap(NpTarget::later);
  } else if (choice == NopayLastMinuteChoice::keep) {
    Task<void> keeping = keep(ctx, false, NpRegisterReason::bonus);
    co_await keeping;
  }
  // signin: the user is signed in already; nothing to do.
}

Task<void> NopayFlowA::showEnd(NopayFlowContext ctx, NopayEndInfo end) {
  return _showEnd(std::move(ctx), std::move(end), _endOpen);
}

// The page is pushed on the navigator, so the context may be gone by the time it closes;
// `_endAnswered` then still reports the end but follows no choice. The hold lasts until the chosen
// way on has finished, so another end arriving meanwhile is ignored.
Task<void> NopayFlowA::_showEnd(NopayFlowContext ctx, NopayEndInfo end, bool& endOpen) {
  if (endOpen) co_return;
  const auto self = shared_from_this();
  NopayFlagHold hold(endOpen);
  NopayNavigatorHandle navigator(ctx);
  NavigatorState* nav = navigator.get();
  if (!nav) co_return;
  Task<std::optional<NopayEndAnswer>> showing = _endPage(*nav, std::move(end));
  const std::optional<NopayEndAnswer> answer = co_await showing;
  if (!answer) co_return;
  Task<void> answered = _endAnswered(ctx, answer->action, answer->seenSent);
  co_await answered;
}

// No value means no page was shown and nothing may follow. An answer with an empty action means
// the page was shown but closed without a choice, which still counts as seen.
Task<std::optional<NopayEndAnswer>> NopayFlowA::_endPage(NavigatorState& nav, NopayEndInfo end) {
  if (!pages().has(kNopayEndedRoute)) co_return std::nullopt;
  Task<std::optional<NpEndAction>> pushing = resultAs<NpEndAction>(
      pages().openOn(nav, kNopayEndedRoute, NopayEndedArgs{&engine, std::move(end)}));
  const std::optional<NpEndAction> action = co_await pushing;
  co_return NopayEndAnswer{.action = action};
}

Task<void> NopayFlowA::_endAnswered(NopayFlowContext ctx, std::optional<NpEndAction> action,
                                    bool seenSent) {
  const auto self = shared_from_this();
  // Only the bonus sign-in needs the server to know first; the rest must not wait on it.
  if (!seenSent) {
    Task<void> seen = engine.endSeen();
    // An empty action is not equal to `bonus`, so a page closed without a choice also reports in
    // the background.
    if (action == NpEndAction::bonus) {
      co_await seen;
    } else {
      spawn(seen, "nopay end seen");
    }
  }
  if (!ctx.mounted() || !action) co_return;
  switch (*action) {
    case NpEndAction::keep: {
      Task<void> keeping = keep(ctx);
      co_await keeping;
      break;
    }
    case NpEndAction::cardTrial: {
      // Differs from a plain keep only in asking for the trial first.
      Task<void> keeping = keep(ctx, true);
      co_await keeping;
      break;
    }
    case NpEndAction::bonus: {
      Task<void> going = _endBonus(ctx);
      co_await going;
      break;
    }
    case NpEndAction::later:
      break;
  }
}

Task<void> NopayFlowA::_endBonus(NopayFlowContext ctx) { return signIn(std::move(ctx)); }

Task<void> NopayFlowA::signIn(NopayFlowContext ctx) {
  const auto self = shared_from_this();
  Task<void> signing = keepFlow.signInForBonus(ctx);
  co_await signing;
  // The view is read after the wait: a sign-in the user gave up leaves them signed out, and no
  // prompt follows.
  if (!ctx.mounted() || !engine.view().signedIn) co_return;
  Task<void> prompting = promptKeepAfterBonus(ctx);
  co_await prompting;
}

// Signed-in users, and everyone off a TV, go straight to `keepFlow`. A TV guest only gets the
// sign-in page; the keep does not go on by itself afterwards.
Task<void> NopayFlowA::keep(NopayFlowContext ctx, bool preferTrial, NpRegisterReason reason) {
  const auto self = shared_from_this();
  // On a TV a guest signs in before anything is sold.
  if (engine.view().signedIn || !TvDevice::active()) {
    Task<void> keeping = keepFlow.keep(ctx, preferTrial, reason);
    co_await keeping;
    co_return;
  }
  engine.ui().tap(NpTarget::keep, engine.view().remainingSeconds);
  // The tap is logged even when there is no sign-in page to open.
  if (!callbacks().openAuth) co_return;
  Task<void> opening = callbacks().openAuth(false);
  co_await opening;
}

}  // namespace quelvo

/*
 * Listens to the trial engine, the app lifecycle and notice taps for the home page, and turns
 * changes into screens run by the current flow object. Most of it meets in `_changed`, which works
 * from one copy of the view, updates this object's marks at once and leaves pages and prompts to a
 * callback after the frame, where the page is looked up again. Work that may outlast the hooks
 * checks an alive token or holds the flow by shared pointer. A changed flow kind waits for a busy
 * keep, while a replaced engine swaps the flow at once. `attach` and `detach` pair up and tolerate
 * repeats.
 */
#include "features/nopay/screens/nopay_home_hooks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/home/nopay_end_tap.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_runtime.h"
#include "features/nopay/home/nopay_test_cart_link.h"
#include "features/nopay/home/nopay_tray_lines.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/tray/trial_tray_provider.h"
#include "widgets/route.h"

namespace quelvo {
namespace {

bool hooksHoldingToken() { return MyAPI::auth(); }
NopayLiveEngine* hooksLiveOf(NopayEngine* e) { return dynamic_cast<NopayLiveEngine*>(e); }

// Keeps the flow object alive for as long as its test-cart checkout runs.
Task<bool> hooksHeldTestCart(std::shared_ptr<NopayFlowA> flow, NopayFlowContext ctx,
                             NopayTestCartRequest request) {
  auto opening = flow->keepFlow.openTestCart(std::move(ctx), std::move(request));
  const bool took = co_await opening;
  co_return took;
}

Task<bool> hooksNoNotifyAsk(BuildContext&) { return readyTask(false); }

// The guest's bonus sign-in; the flow keeps itself alive while it runs (flow B holds its trial's
// clock on the server inside its own sign-in).
Task<void> hooksBonusSignIn(std::shared_ptr<NopayFlowA> flow, NopayFlowContext ctx) {
  auto signing = flow->signIn(std::move(ctx));
  co_await signing;
}

}  // namespace

// The test-cart opener registered by one hooks object, recognisable as its own.
struct NopayHooksOpener {
  // A raw pointer, followed only while `alive` holds; `detach` compares it to tell its own opener
  // from another page's.
  NopayTrialHomeHooks* self;
  Alive alive;
  Task<bool> operator()(bool shared, std::string source, std::function<void()> fallback) const {
    return alive ? self->_openTestCartFromNotice(shared, std::move(source), std::move(fallback))
                 : readyTask(false);
  }
};

NopayHomeSeams& nopayHomeSeams() {
  // One mutable object for the whole process: a notifyAsk replaced through this reference applies
  // to later requests of all hooks.
  static NopayHomeSeams seams{{"NopayNotifyAsk", hooksNoNotifyAsk}};
  return seams;
}

bool nopayQuizMayOpen(BuildContext& context) {
  const Route* route = routeOf(context);
  // A context without a route counts as free. A route with another page above it does not, which
  // keeps prompts from opening over that page.
  return !route || route->isCurrent();
}

// With A=60, B=20, H=800, R=48, T=0: gap 12, P 14, top 74, U 74, fraction 156.7/800 = about 0.196,
// topPad 14. With H=600 the gap is 8, U 66, the fraction about 0.248 and topPad 10.
NopayGuestSheet NopayGuestSheet::withRow(double A, double B, double H, double R, double T) {
  const bool compact = H < 700;  // false for NaN
  const double gap = compact ? 8 : 12;
  const double P = compact ? 10 : 14;
  const double top = P + R + gap;
  // std::max(B, top) would return B when only top is NaN and so hide it; the explicit test passes
  // the NaN on.
  const double U = (std::isnan(B) || std::isnan(top)) ? NAN : std::max(B, top);
  double fraction = std::max((2.7 + U + A + B + T) / H, 0.12);
  // A NaN passes through both std::max and std::clamp, so it is replaced by the lower bound first.
  // An H of 0 with a positive sum gives infinity, which is clamped to 1.
  fraction = std::isnan(fraction) ? 0.12 : std::clamp(fraction, 0.12, 1.0);
  return {.fraction = fraction, .topPad = U - R - gap, .bottomPad = B, .gap = gap};
}

NopayTrayProviderSlot& nopayTrayProviderSlot() {
  // The tray asks for the lines each time it builds its menu, so they follow the engine's view.
  static NopayTrayProviderSlot slot{
      .set =
          [](std::function<NopayEngine&()> engine) {
            TrialTrayProvider::install([engine]() -> std::optional<TrialTrayLines> {
              // The engine is fetched through the getter both for the lines and for the turn-off,
              // so both reach the engine the hooks hold at that moment, also after a replacement.
              auto lines = nopayTrayLines(engine().view(), [engine] { return engine().turnOff(); });
              if (!lines) return std::nullopt;
              return nopayTrialTrayLines(std::move(*lines));
            });
          },
      .clear = [] { TrialTrayProvider::install(nullptr); }};
  return slot;
}

NopayTrialHomeHooks::NopayTrialHomeHooks(NopayHomeCallbacks callbacks,
                                         std::function<void*()> context,
                                         std::function<void()> rebuild)
    : NopayHomeHooks(std::move(callbacks), std::move(context), std::move(rebuild)),
      _engine(&Nopay::engine()) {}

// The listeners and the tray getter capture `this`, so they have to be gone before the members
// are.
NopayTrialHomeHooks::~NopayTrialHomeHooks() { detach(); }

void NopayTrialHomeHooks::install() {
  nopayHomeHooksMaker() = ([](NopayHomeCallbacks callbacks, std::function<void*()> context,
                              std::function<void()> rebuild) -> std::shared_ptr<NopayHomeHooks> {
    return std::make_shared<NopayTrialHomeHooks>(std::move(callbacks), std::move(context),
                                                 std::move(rebuild));
  });
}

BuildContext* NopayTrialHomeHooks::_contextNow() const {
  // The function hands out an untyped pointer; the cast is right only if it returns a
  // BuildContext.
  return context ? static_cast<BuildContext*>(context()) : nullptr;
}

NopayFlowContext NopayTrialHomeHooks::_flowContext() const {
  // Captures the function and not `this` or a page pointer, so each use looks the page up anew.
  return NopayFlowContext(
      [get = context] { return get ? static_cast<BuildContext*>(get()) : nullptr; });
}

bool NopayTrialHomeHooks::_inert() const {
  return dynamic_cast<NopayEngineOff*>(_engine) != nullptr;
}

void NopayTrialHomeHooks::_afterFrame(std::function<void()> fn) {
  BuildContext* c = _contextNow();
  if (!c) return;  // the next change finds the page again
  // The frame may come after this object is gone, and the token then stops the callback. It says
  // nothing about the page, so callbacks ask for the context again.
  const Alive alive = guard_.token();
  c->root().addPostFrameCallback([alive, fn = std::move(fn)] {
    if (alive) fn();
  });
}

NopayFlowA& NopayTrialHomeHooks::flow() {
  // Made on first use from the view of that moment. The returned reference ends when `_flow` is
  // replaced, so work that awaits should hold the shared pointer instead.
  if (!_flow) {
    _flowKind = view().flow;
    _flow = nopayFlowFor(*_flowKind, *_engine, callbacks);
  }
  return *_flow;
}

void NopayTrialHomeHooks::attach() {
  if (_attached) return;
  _attached = true;
  lifecycleSub_ =
      appLifecycle().addListener([this](LifecycleState s) { didChangeAppLifecycleState(s); });
  holderSub_ = Nopay::changed().addListener([this] { _engineReplaced(); });
  // Taking the tap clears it; only a new tap is a change.
  tapSub_ = NopayEndTap::pending().addListener([this] {
    if (NopayEndTap::pending().value()) _changed();
  });
  const Alive alive = guard_.token();
  NopayTestCartLink::opener() = NopayHooksOpener{this, alive};
  _listen();
  nopayTrayProviderSlot().set([this]() -> NopayEngine& { return *_engine; });
  _afterFrame([this] {
    if (!_attached || !_contextNow()) return;
    std::string language = Translations::language();
    if (language.empty()) language = "en";
    const Alive still = guard_.token();
    // The lambda captures nothing and takes parameters, because those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawn(
        [](NopayTrialHomeHooks* self, Alive alive, std::string lang) -> Task<void> {
          auto ensuring = NopayRuntime::ensure(std::move(lang));
          co_await ensuring;
          // The token comes first, since `self` may be read only while it holds; the page may also
          // have detached while the runtime was being set up.
          if (!alive || !self->_attached) co_return;
          auto refreshing = self->refresh();
          co_await refreshing;
        }(this, still, std::move(language)),
        "trial runtime");
  });
}

void NopayTrialHomeHooks::detach() {
  if (!_attached) return;
  _attached = false;
  lifecycleSub_.reset();
  holderSub_.reset();
  tapSub_.reset();
  // Another page's hooks may hold the opener by now; only this object's own goes.
  if (const auto* own = NopayTestCartLink::opener().target<NopayHooksOpener>();
      own && own->self == this) {
    NopayTestCartLink::opener() = nullptr;
  }
  nopayTrayProviderSlot().clear();
  engineSub_.reset();
  warnings_.reset();
}

void NopayTrialHomeHooks::_listen() {
  engineSub_ = _engine->addListener([this] { _changed(); });
  // Dropped even when nothing replaces it: an engine that is not live offers no warnings, and the
  // old subscription would otherwise stay.
  warnings_.reset();
  if (NopayLiveEngine* live = hooksLiveOf(_engine)) {
    warnings_ = live->controller.listenWarnings([this](int64_t left) { _onWarning(left); });
  }
}

void NopayTrialHomeHooks::_onWarning(int64_t left) {
  _afterFrame([this, left] {
    if (!_contextNow()) return;
    spawn(flow().warning(_flowContext(), static_cast<int>(left)), "trial warning");
  });
}

void NopayTrialHomeHooks::_engineReplaced() {
  engineSub_.reset();
  warnings_.reset();
  // The old subscriptions are dropped before the pointer moves, and the flow is rebuilt because it
  // was made for the previous engine.
  _engine = &Nopay::engine();
  _flowKind = view().flow;
  _flow = nopayFlowFor(*_flowKind, *_engine, callbacks);
  _listen();
  _changed();
}

void NopayTrialHomeHooks::didChangeAppLifecycleState(LifecycleState state) {
  NopayLiveEngine* live = hooksLiveOf(_engine);
  if (state == LifecycleState::resumed) {
    if (live) live->endNotices.lifecycle(true);
    spawn(refresh(), "trial refresh");
  } else if (state == LifecycleState::paused || state == LifecycleState::hidden) {
    if (live) live->endNotices.lifecycle(false);
  }
}

Task<void> NopayTrialHomeHooks::refresh() {
  // The count goes in before the refresh so that the refresh works with the current one.
  if (!_inert() && callbacks.ownVpnCount) _engine->ownVpns(callbacks.ownVpnCount());
  return _engine->refresh(hooksHoldingToken());
}

void NopayTrialHomeHooks::_changed() {
  const int own = callbacks.ownVpnCount ? callbacks.ownVpnCount() : 0;
  if (!_inert()) _engine->ownVpns(own);
  // A copy: the steps below may make the engine build a new view.
  const NopayHomeView v = view();
  // Has to precede the end handling below, which reads the `_extendTapped` that this call may set
  // in the same pass.
  _takeNoticeTap(v);
  NopayKeepFlow& keep = flow().keepFlow;
  // A new flow kind only between keeps; the keep's marks travel to the new flow.
  if (v.flow != _flowKind && !keep.busy()) {
    // Copied before `_flow` is assigned: `keep` refers into the old flow, which that assignment
    // may destroy. For the same reason `k` is fetched anew afterwards.
    const bool opened = keep.checkoutOpened, switched = keep.switched;
    const auto reason = keep.takePendingKeepReason();
    _flowKind = v.flow;
    _flow = nopayFlowFor(v.flow, *_engine, callbacks);
    _flow->keepFlow.checkoutOpened = opened;
    _flow->keepFlow.switched = switched;
    if (reason) _flow->keepFlow.pendingReason = reason;
  }
  NopayKeepFlow& k = flow().keepFlow;
  const bool trialOn = nopayTrialStage(v.stage) || v.stage == NopayHomeStage::returnWindow;
  if (!v.signedIn && (trialOn || v.end)) {
    _guestTrialSeen = true;
  } else if (v.stage == NopayHomeStage::hidden || v.stage == NopayHomeStage::offer) {
    _guestTrialSeen = false;
  }
  if (v.signedIn) {
    if (!k.busy() && k.pendingReason && own == 0) {
      _guestTrialSeen = false;
      // Taking the reason clears it, so the next change does not start the same keep again.
      const NpRegisterReason reason = *k.takePendingKeepReason();
      _afterFrame([this, reason] {
        if (!_contextNow() || flow().keepFlow.busy()) return;
        spawn(flow().keep(_flowContext(), false, reason), "trial keep");
      });
    } else if (_guestTrialSeen && (v.bonusGranted || trialOn) && !k.busy() && !k.checkoutOpened &&
               own == 0) {
      // Cleared before the callback is queued, so the prompt is tried once for a trial seen as a
      // guest, even if the page turns out to be covered.
      _guestTrialSeen = false;
      _afterFrame([this] {
        BuildContext* c = _contextNow();
        if (!c || !nopayQuizMayOpen(*c) || flow().keepFlow.busy()) return;
        spawn(flow().promptKeepAfterBonus(_flowContext()), "trial keep prompt");
      });
    }
  }
  // The bonus warning arms above 600 seconds and fires once at or below that. With 601 left it is
  // armed; 600 fires and disarms it; 599 does nothing more. A bonus first seen with 500 left is
  // not armed, and an unknown time counts as 0.
  const int64_t left = v.remainingSeconds.value_or(0);
  if (v.bonusGranted && left > 600) {
    _bonusWarnArmed = true;
  } else if (v.stage == NopayHomeStage::hidden || v.stage == NopayHomeStage::offer) {
    _bonusWarnArmed = false;
  }
  if (v.stage == NopayHomeStage::running && v.bonusGranted && _bonusWarnArmed &&
      v.remainingSeconds && left > 60 && left <= 600 && !k.busy() && !k.checkoutOpened &&
      own == 0) {
    _bonusWarnArmed = false;
    _afterFrame([this, left] {
      BuildContext* c = _contextNow();
      if (!c || !nopayQuizMayOpen(*c)) return;
      spawn(flow().warning(_flowContext(), static_cast<int>(left)), "trial bonus warning");
    });
  }
  NopayLiveEngine* live = hooksLiveOf(_engine);
  if (live && live->existingCustomer) {
    // Cleared before the reload starts, so further changes do not ask for it again.
    live->existingCustomer = false;
    if (callbacks.reloadServices) spawn(callbacks.reloadServices(), "reload services");
  }
  ownVpnSeen(own);
  if (live && v.stage == NopayHomeStage::running && live->restoredLive) {
    live->restoredLive = false;
    _afterFrame([this] {
      BuildContext* c = _contextNow();
      if (!c) return;
      NopaySnackbars::restored(*c, _engine->ui(), view().remainingSeconds.value_or(0));
    });
  }
  _logStage(v);
  _maybeAskNotices(v);
  if (v.end && _contextNow()) {
    // True for a guest who tapped the extend notice while the bonus is open: the end is marked as
    // seen and the sign-in opens directly, with no end page between.
    const bool signInForBonus = _extendTapped && v.bonusAvailable && !v.bonusGranted && !v.signedIn;
    _extendTapped = false;
    const NopayEndInfo end = *v.end;
    _afterFrame([this, signInForBonus, end] {
      if (!_contextNow()) return;
      if (signInForBonus) {
        spawn(_engine->endSeen(), "trial end seen");
        // Called only to make sure `_flow` is set, as the next line passes the shared pointer
        // itself.
        flow();
        spawn(hooksBonusSignIn(_flow, _flowContext()), "trial bonus sign-in");
      } else {
        // Further changes may bring the same end here again; flow C's showEnd returns at once
        // while its gate or ended page is up.
        spawn(flow().showEnd(_flowContext(), end), "trial end");
      }
    });
  }
  if (rebuild) rebuild();
}

void NopayTrialHomeHooks::_logStage(const NopayHomeView& v) {
  // A mere countdown change logs nothing, but a guest signing in during a running trial does, as
  // the pair of stage and sign-in differs.
  if (_loggedStage == v.stage && _loggedSignedIn == v.signedIn) return;
  _loggedStage = v.stage;
  _loggedSignedIn = v.signedIn;
  // Flows B and C log their own screens; where they have none, flow A's table holds.
  if (nopayBcLogStage(*_engine, v, _compact)) return;
  NopayUiEvents& ui = _engine->ui();
  switch (v.stage) {
    case NopayHomeStage::hidden:
      break;
    case NopayHomeStage::offer:
      ui.cta("home_card");
      ui.screen(NpScreen::a1, v.signedIn ? "signed_in" : "guest");
      break;
    case NopayHomeStage::picking:
      ui.screen(NpScreen::a3c);
      break;
    case NopayHomeStage::running:
      ui.screen(v.signedIn   ? NpScreen::a4e
                : v.isPair() ? NpScreen::a4b
                             : NpScreen::a4,
                std::nullopt, _compact);
      break;
    case NopayHomeStage::vpnOff:
      ui.screen(NpScreen::a4, "vpn_off");
      break;
    case NopayHomeStage::failed:
      ui.screen(NpScreen::a10, v.pairTried ? "pair" : "single");
      break;
    case NopayHomeStage::offline:
      ui.screen(NpScreen::a13, "offline");
      break;
    case NopayHomeStage::apiDown:
      ui.screen(NpScreen::a13, "api_unreachable");
      break;
    case NopayHomeStage::returnWindow:
      ui.screen(NpScreen::a1, "return_window");
      break;
  }
}

void NopayTrialHomeHooks::_takeNoticeTap(const NopayHomeView& v) {
  // A running trial voids an earlier extend tap, so it cannot turn this trial's end into a
  // sign-in.
  if (v.stage == NopayHomeStage::running) _extendTapped = false;
  // Tested before the tap is taken: without a page or a working engine it stays pending for a
  // later change.
  if (_inert() || !NopayEndTap::pending().value() || !_contextNow()) return;
  const std::optional<std::string> kind = NopayEndTap::take();
  if (!kind) return;
  spawn(_engine->noticeTapped(*kind), "trial notice tap");
  // A purchase under way keeps its page.
  if (NopayEndTap::routeOpen()) return;
  // The notice must still fit the stage. A "warn" tapped after the trial has ended is reported to
  // the engine but opens no keep.
  const bool keeps =
      (*kind == "warn" &&
       (v.stage == NopayHomeStage::running || v.stage == NopayHomeStage::vpnOff)) ||
      ((*kind == "remind_2h" || *kind == "remind_1d") && v.stage == NopayHomeStage::returnWindow);
  if (keeps) {
    _afterFrame([this] {
      if (!_contextNow()) return;
      spawn(flow().keep(_flowContext()), "trial keep from notice");
    });
  } else if (*kind == "end_extend") {
    _extendTapped = true;
  }
}

void NopayTrialHomeHooks::_maybeAskNotices(const NopayHomeView& v) {
  if (v.stage != NopayHomeStage::running || v.tunnelLook != NopayTunnelLook::connected) {
    // A lost connection restarts the four seconds and permits a new request on the next one.
    _connectedSince.reset();
    _askDone = false;
    return;
  }
  const WallTime now = scheduler().wallNow();
  // Nothing here sets a timer: if connected is first seen at second 0, a change at second 3
  // returns and the first one from second 4 on may ask.
  if (!_connectedSince) _connectedSince = now;
  if (_asking || _askDone || now - *_connectedSince < std::chrono::seconds(4)) return;
  if (v.remainingSeconds.value_or(0) <= 150) return;
  BuildContext* c = _contextNow();
  if (!c || !nopayQuizMayOpen(*c)) return;
  _asking = true;
  spawn(_askNotices(), "trial notice request");
}

Task<void> NopayTrialHomeHooks::_askNotices() {
  const Alive alive = guard_.token();
  try {
    // Only a live engine asks; this platform's answers false, so the request ends here.
    bool ask = false;
    if (NopayLiveEngine* live = hooksLiveOf(_engine)) {
      auto asking = live->shouldAskNotices();
      ask = co_await asking;
    }
    if (!alive) co_return;
    BuildContext* c = _contextNow();
    // The page may have been covered during the await. `_askDone` stays false here, so a later
    // change can try again.
    if (ask && (!c || !nopayQuizMayOpen(*c))) {
      _asking = false;
      co_return;
    }
    // Set before the dialog opens, so a refusal or a failure in it does not lead to a second
    // request on this connection.
    _askDone = true;
    if (ask) {
      auto showing = nopayHomeSeams().notifyAsk(*c);
      const bool granted = co_await showing;
      if (!alive) co_return;
      // Looked up again, because the engine may have been replaced while the dialog was open.
      if (NopayLiveEngine* live = hooksLiveOf(_engine)) {
        auto answering = live->noticesAnswered(granted);
        co_await answering;
      }
    }
  } catch (const std::exception&) {
    // The request is a courtesy: its failures change nothing.
  }
  if (alive) _asking = false;
}

void NopayTrialHomeHooks::ownVpnSeen(int count) {
  if (count <= 0 || !nopayTrialStage(view().stage) || !hooksHoldingToken() || _ownVpnBusy) return;
  const NopayKeepFlow& k = flow().keepFlow;
  if (k.busy() || k.switched) return;
  // Set before the callback is queued, so changes arriving before that frame do not start a second
  // hand-over.
  _ownVpnBusy = true;
  BuildContext* c = _contextNow();
  const Alive alive = guard_.token();
  auto run = [this, alive] {
    if (alive) spawn(_handOver(), "trial hand-over");
  };
  if (c) {
    c->root().addPostFrameCallback(run);
  } else {
    // Without a page the hand-over runs at once. `_afterFrame` would drop it and leave
    // `_ownVpnBusy` set, blocking later ones.
    run();
  }
}

Task<void> NopayTrialHomeHooks::_handOver() {
  const Alive alive = guard_.token();
  // The engine pointer and the reload callback are copied because `this` may be gone after the
  // await below.
  NopayEngine* engine = _engine;
  const auto reload = callbacks.reloadServices;
  // Its destructor frees the busy mark on each way out, exceptions included, and skips it if the
  // hooks are gone.
  struct Clear {
    NopayTrialHomeHooks* self;
    Alive alive;
    ~Clear() {
      if (alive) self->_ownVpnBusy = false;
    }
  } clear{this, alive};
  // A purchase made from the trial's checkout hands the tunnel over to the bought service.
  if (flow().keepFlow.checkoutOpened && _contextNow()) {
    // Keeps the flow, and the keep inside it, alive during the switch even if `_flow` is replaced
    // meanwhile.
    const std::shared_ptr<NopayFlowA> held = _flow;
    auto switching = held->keepFlow.switchToPaid(_flowContext(), std::nullopt, view().ruDirect);
    co_await switching;
    co_return;
  }
  auto found = engine->ownVpnFound();
  co_await found;
  if (reload) {
    auto reloading = reload();
    co_await reloading;
  }
}

Task<bool> NopayTrialHomeHooks::_openTestCartFromNotice(bool shared, std::string source,
                                                        std::function<void()> fallback) {
  // A detached or absent page answers false and leaves the fallback uncalled.
  BuildContext* c = _contextNow();
  if (!_attached || !c) return readyTask(false);
  TestCartArgs args{.source = std::move(source), .shared = shared, .trial = !shared};
  if (fallback) {
    args.fallback = [fallback]() -> Task<void> {
      fallback();
      co_return;
    };
  }
  return openTestCart(c, std::move(args));
}

Task<bool> NopayTrialHomeHooks::openTestCart(BuildContext*, TestCartArgs args) {
  NopayTestCartRequest request{
      .hasSavedFreeService = callbacks.hasSavedFreeService && callbacks.hasSavedFreeService(),
      .oneTime = args.oneTime,
      .fallback = std::move(args.fallback),
      .shared = args.shared,
      .source = std::move(args.source),
      .trial = args.trial,
      .trialOffer = args.trialOffer.has_value()};
  // Makes the flow if there is none yet; the shared pointer passed next must not be null.
  flow();
  return hooksHeldTestCart(_flow, _flowContext(), std::move(request));
}

}  // namespace quelvo

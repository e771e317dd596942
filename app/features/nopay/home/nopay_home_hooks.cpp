/*
 * Ties the trial engine to the home page: while attached, each engine change goes through
 * _changed(), which updates one-time marks, schedules prompts and asks the page to rebuild, and
 * the drawing methods further down read the engine's view when called. attach() sets up the
 * listeners and detach() drops them; both may be repeated. Prompts are put off until after the
 * frame, and guard_ tokens stop callbacks that outlive the object. The flow in _flow is built for
 * one engine and one flow kind, so it is replaced when either changes, on a change of kind only
 * between keeps.
 */
#include "features/nopay/home/nopay_home_hooks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/home/nopay_home_elements.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_runtime.h"
#include "features/nopay/home/nopay_test_cart_link.h"
#include "features/nopay/home/nopay_tray_lines.h"
#include "features/nopay/home/nopay_trial_card.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/tray/trial_tray_provider.h"
#include "widgets/route.h"

namespace quelvo {
namespace {

// These are the stages in which the trial owns the ring, the pill and the location row. Failed,
// offline, API down and the return window aren't among them and are named separately where they
// matter.
bool hooksTrialStage(NopayHomeStage s) {
  return s == NopayHomeStage::picking || s == NopayHomeStage::running ||
         s == NopayHomeStage::vpnOff;
}
bool hooksGuestOffer(const NopayHomeView& v) {
  return v.stage == NopayHomeStage::offer && !v.signedIn;
}
bool hooksHoldingToken() { return MyAPI::auth(); }
NopayLiveEngine* hooksLiveOf(NopayEngine* e) { return dynamic_cast<NopayLiveEngine*>(e); }

}  // namespace

// The test-cart opener registered by one hooks object, recognisable as its own.
struct NopayHooksOpener {
  // A plain pointer, read only after alive has been tested, since a copy of the opener may outlast
  // the hooks object.
  NopayTrialHomeHooks* self;
  Alive alive;
  Task<bool> operator()(bool shared, std::string source, std::function<void()> fallback) const {
    return alive ? self->_openTestCartFromNotice(shared, std::move(source), std::move(fallback))
                 : readyTask(false);
  }
};

bool nopayQuizMayOpen(BuildContext& context) {
  const Route* route = routeOf(context);
  return !route || route->isCurrent();
}

// With A 100, B 20, H 800, R 56 and T 0, gap is 12, P 14 and top 82, so U is 82, the fraction
// 204.7 / 800 = 0.256 and topPad 14. With B 90, U becomes 90 and topPad 22.
NopayGuestSheet NopayGuestSheet::withRow(double A, double B, double H, double R, double T) {
  const bool compact = H < 700;  // false for NaN
  const double gap = compact ? 8 : 12;
  const double P = compact ? 10 : 14;
  const double top = P + R + gap;
  // std::max(20, NaN) returns 20, which would hide a NaN row height, so NaN is passed on by hand.
  const double U = (std::isnan(B) || std::isnan(top)) ? NAN : std::max(B, top);
  double fraction = std::max((2.7 + U + A + B + T) / H, 0.12);
  // NaN is tested before the clamp because it compares false with both bounds and would pass
  // straight through. A height of 0 with positive sizes gives infinity, which is clamped to 1.
  fraction = std::isnan(fraction) ? 0.12 : std::clamp(fraction, 0.12, 1.0);
  return {.fraction = fraction, .topPad = U - R - gap, .bottomPad = B, .gap = gap};
}

NopayTrayProviderSlot& nopayTrayProviderSlot() {
  // The tray asks for the lines each time it builds its menu, so they follow the engine's view.
  static NopayTrayProviderSlot slot{
      .set =
          [](std::function<NopayEngine&()> engine) {
            TrialTrayProvider::install([engine]() -> std::optional<TrialTrayLines> {
              // The engine is asked for again at the click, so if it was replaced after the menu
              // was built, the new one is turned off.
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

NopayTrialHomeHooks::~NopayTrialHomeHooks() { detach(); }

void NopayTrialHomeHooks::install() {
  nopayHomeHooksMaker() = ([](NopayHomeCallbacks callbacks, std::function<void*()> context,
                              std::function<void()> rebuild) -> std::shared_ptr<NopayHomeHooks> {
    return std::make_shared<NopayTrialHomeHooks>(std::move(callbacks), std::move(context),
                                                 std::move(rebuild));
  });
}

BuildContext* NopayTrialHomeHooks::_contextNow() const {
  return context ? static_cast<BuildContext*>(context()) : nullptr;
}

NopayFlowContext NopayTrialHomeHooks::_flowContext() const {
  return NopayFlowContext(
      [get = context] { return get ? static_cast<BuildContext*>(get()) : nullptr; });
}

bool NopayTrialHomeHooks::_live() const { return hooksLiveOf(_engine) != nullptr; }

// Drops fn when there is no page now or when the object is gone by the end of the frame. fn itself
// must still check the page, which may have left in between.
void NopayTrialHomeHooks::_afterFrame(std::function<void()> fn) {
  BuildContext* c = _contextNow();
  if (!c) return;  // the next change finds the page again
  const Alive alive = guard_.token();
  c->root().addPostFrameCallback([alive, fn = std::move(fn)] {
    if (alive) fn();
  });
}

// Built on first use and remembered with its kind. The reference lasts only until _changed() or
// _engineReplaced() puts in another flow; code that waits has to hold the shared pointer, as
// _guestRingSteps() does.
NopayFlowA& NopayTrialHomeHooks::flow() {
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
  const Alive alive = guard_.token();
  NopayTestCartLink::opener() = NopayHooksOpener{this, alive};
  _listen();
  nopayTrayProviderSlot().set([this]() -> NopayEngine& { return *_engine; });
  _afterFrame([this] {
    if (!_attached || !_contextNow()) return;
    std::string language = Translations::language();
    if (language.empty()) language = "en";
    const Alive still = guard_.token();
    // The values come in as parameters, because a lambda's captures die with the temporary lambda
    // while its coroutine is still suspended.
    spawn(
        [](NopayTrialHomeHooks* self, Alive alive, std::string lang) -> Task<void> {
          auto ensuring = NopayRuntime::ensure(std::move(lang));
          co_await ensuring;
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
  // Another page's hooks may hold the opener by now; only this object's own goes.
  if (const auto* own = NopayTestCartLink::opener().target<NopayHooksOpener>();
      own && own->self == this) {
    NopayTestCartLink::opener() = nullptr;
  }
  nopayTrayProviderSlot().clear();
  engineSub_.reset();
}

void NopayTrialHomeHooks::_listen() {
  engineSub_ = _engine->addListener([this] { _changed(); });
}

// The old subscription goes before the pointer moves. The flow is rebuilt even for the same kind
// because it was made for the old engine, and even during a keep, unlike in _changed(). The
// closing _changed() brings the page up to the new engine's view.
void NopayTrialHomeHooks::_engineReplaced() {
  engineSub_.reset();
  _engine = &Nopay::engine();
  _flowKind = view().flow;
  _flow = nopayFlowFor(*_flowKind, *_engine, callbacks);
  _listen();
  _changed();
}

void NopayTrialHomeHooks::didChangeAppLifecycleState(LifecycleState state) {
  if (state == LifecycleState::resumed) spawn(refresh(), "trial refresh");
}

Task<void> NopayTrialHomeHooks::refresh() {
  if (_live() && callbacks.ownVpnCount) _engine->ownVpns(callbacks.ownVpnCount());
  return _engine->refresh(hooksHoldingToken());
}

// The order matters: the live engine gets the count first, the flow kind is settled before prompts
// are chosen, and rebuild comes last, when the marks are up to date. Prompts are only scheduled
// here; the keep prompts, the bonus warning and the restored note clear their mark at once, so a
// second change before the frame doesn't queue them again.
void NopayTrialHomeHooks::_changed() {
  const int own = callbacks.ownVpnCount ? callbacks.ownVpnCount() : 0;
  if (_live()) _engine->ownVpns(own);
  const NopayHomeView& v = view();
  if (v.stage == NopayHomeStage::running) _extendTapped = false;
  NopayKeepFlow& keep = flow().keepFlow;
  // A new flow kind only between keeps; the keep's marks travel to the new flow.
  if (v.flow != _flowKind && !keep.busy()) {
    const bool opened = keep.checkoutOpened, switched = keep.switched;
    const auto reason = keep.takePendingKeepReason();
    _flowKind = v.flow;
    _flow = nopayFlowFor(v.flow, *_engine, callbacks);
    _flow->keepFlow.checkoutOpened = opened;
    _flow->keepFlow.switched = switched;
    if (reason) _flow->keepFlow.pendingReason = reason;
  }
  // Looked up again, since the step above may have destroyed the flow that keep refers to.
  NopayKeepFlow& k = flow().keepFlow;
  // The mark remembers that a guest had a trial, so that signing in later can lead to the keep
  // prompt. Stages such as failed or offline leave it as it is; hidden and offer clear it unless a
  // guest's end is waiting.
  const bool trialOn = hooksTrialStage(v.stage) || v.stage == NopayHomeStage::returnWindow;
  if (!v.signedIn && (trialOn || v.end)) {
    _guestTrialSeen = true;
  } else if (v.stage == NopayHomeStage::hidden || v.stage == NopayHomeStage::offer) {
    _guestTrialSeen = false;
  }
  if (v.signedIn) {
    // A pending keep reason goes before the bonus prompt, and one change starts one of them at
    // most. Both need a count of 0 own VPNs.
    if (!k.busy() && k.pendingReason && own == 0) {
      _guestTrialSeen = false;
      const NpRegisterReason reason = *k.takePendingKeepReason();
      _afterFrame([this, reason] {
        if (flow().keepFlow.busy()) return;
        spawn(flow().keep(_flowContext(), false, reason), "trial keep");
      });
    } else if (_guestTrialSeen && (v.bonusGranted || trialOn) && !k.busy() && !k.checkoutOpened &&
               own == 0) {
      _guestTrialSeen = false;
      _afterFrame([this] {
        BuildContext* c = _contextNow();
        if (!c || !nopayQuizMayOpen(*c) || flow().keepFlow.busy()) return;
        spawn(flow().promptKeepAfterBonus(_flowContext()), "trial keep prompt");
      });
    }
  }
  // The warning arms above 600 seconds and goes off once at 61 to 600. With changes at 900, 600
  // and 590 it shows at 600 only, if nothing else holds it back; a bonus first seen at 500 doesn't
  // arm it. Hidden and offer disarm it.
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
  // The flag is lowered before the reload, so later changes don't reload again; restoredLive below
  // works the same way.
  if (live && live->existingCustomer) {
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
    const bool signInForBonus = _extendTapped && v.bonusAvailable && !v.bonusGranted && !v.signedIn;
    _extendTapped = false;
    const NopayEndInfo end = *v.end;
    _afterFrame([this, signInForBonus, end] {
      if (signInForBonus) {
        // showEnd() isn't called on this path, so the end is marked as seen here.
        spawn(_engine->endSeen(), "trial end seen");
        spawn(flow().signIn(_flowContext()), "trial bonus sign-in");
      } else {
        spawn(flow().showEnd(_flowContext(), end), "trial end");
      }
    });
  }
  if (rebuild) rebuild();
}

void NopayTrialHomeHooks::_logStage(const NopayHomeView& v) {
  // Logs on a change of stage or sign-in only; a route that turns into a pair while running isn't
  // logged anew.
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

void NopayTrialHomeHooks::_maybeAskNotices(const NopayHomeView& v) {
  if (v.stage != NopayHomeStage::running || v.tunnelLook != NopayTunnelLook::connected) {
    _connectedSince.reset();
    _askDone = false;
    return;
  }
  if (!_connectedSince) _connectedSince = scheduler().wallNow();
  // This platform's engine never asks for notices: the request ends at once.
  if (!_asking) _askDone = true;
}

// Starts the hand-over only with a count above 0, during a trial stage, with a token held, and
// when neither a hand-over nor a keep is under way nor a switch done. _ownVpnBusy goes up before
// the work is scheduled, so repeated changes within a frame start one run.
void NopayTrialHomeHooks::ownVpnSeen(int count) {
  if (count <= 0 || !hooksTrialStage(view().stage) || !hooksHoldingToken() || _ownVpnBusy) return;
  const NopayKeepFlow& k = flow().keepFlow;
  if (k.busy() || k.switched) return;
  _ownVpnBusy = true;
  BuildContext* c = _contextNow();
  const Alive alive = guard_.token();
  auto run = [this, alive] {
    if (alive) spawn(_handOver(), "trial hand-over");
  };
  if (c) {
    c->root().addPostFrameCallback(run);
  } else {
    run();
  }
}

Task<void> NopayTrialHomeHooks::_handOver() {
  const Alive alive = guard_.token();
  // Engine and reload are copied to locals, as members may not be read after a wait during which
  // the object could go.
  NopayEngine* engine = _engine;
  const auto reload = callbacks.reloadServices;
  struct Clear {
    NopayTrialHomeHooks* self;
    Alive alive;
    ~Clear() {
      if (alive) self->_ownVpnBusy = false;
    }
  } clear{this, alive};
  auto found = engine->ownVpnFound();
  co_await found;
  if (reload) {
    auto reloading = reload();
    co_await reloading;
  }
}

Task<bool> NopayTrialHomeHooks::_openTestCartFromNotice(bool shared, std::string source,
                                                        std::function<void()> fallback) {
  BuildContext* c = _contextNow();
  if (!_attached || !c) return readyTask(false);
  TestCartArgs args{.source = std::move(source)};
  if (fallback) {
    args.fallback = [fallback]() -> Task<void> {
      fallback();
      co_return;
    };
  }
  (void)shared;
  return openTestCart(c, std::move(args));
}

Task<bool> NopayTrialHomeHooks::openTestCart(BuildContext*, TestCartArgs) {
  // The keep flow's test-cart checkout is not here yet: the caller opens its fallback.
  return readyTask(false);
}

// ---- what home draws ----

bool NopayTrialHomeHooks::active() const { return hooksTrialStage(view().stage); }

// Empty means the trial has no say in the ring. During a trial stage the tunnel decides: connect
// is the look of a tunnel that is up, disconnect that of an idle one. Outside those stages a start
// still waiting for the offer shows as connecting.
std::optional<ConnectState> NopayTrialHomeHooks::ringLook() const {
  const NopayHomeView& v = view();
  if (hooksTrialStage(v.stage)) {
    switch (v.tunnelLook) {
      case NopayTunnelLook::idle:
        return ConnectState::disconnect;
      case NopayTunnelLook::connecting:
        return ConnectState::connecting;
      case NopayTunnelLook::connected:
        return ConnectState::connect;
      case NopayTunnelLook::disconnecting:
        return ConnectState::disconnecting;
    }
  }
  if (_startPending) return ConnectState::connecting;
  return std::nullopt;
}

// True means the tap is taken, even when no page is there to run the flow; false leaves it to the
// caller. Failed, offline and API down count as well, so a tap there reaches the flow.
bool NopayTrialHomeHooks::ringTapped() {
  const NopayHomeView& v = view();
  const bool owns = hooksTrialStage(v.stage) || v.stage == NopayHomeStage::failed ||
                    v.stage == NopayHomeStage::offline || v.stage == NopayHomeStage::apiDown ||
                    hooksGuestOffer(v);
  if (!owns) return false;
  if (_contextNow()) spawn(flow().ringTapped(_flowContext()), "trial ring");
  return true;
}

Task<void> NopayTrialHomeHooks::guestRing() {
  if (_guestBusy) return readyTask();
  // ringTapped() has already dealt with the tap when it returns true, so nothing may follow. A
  // held token ends it too: the steps below are for guests.
  if (ringTapped() || hooksHoldingToken()) return readyTask();
  BuildContext* c = _contextNow();
  if (!c || !nopayQuizMayOpen(*c)) return readyTask();
  return _guestRingSteps();
}

Task<void> NopayTrialHomeHooks::_guestRingSteps() {
  const Alive alive = guard_.token();
  _guestBusy = true;
  // Covers each way out. The rebuild is needed only if _startPending is still up, for instance
  // when the offer check throws; otherwise the ring would stay on connecting.
  struct Clear {
    NopayTrialHomeHooks* self;
    Alive alive;
    ~Clear() {
      if (!alive) return;
      self->_guestBusy = false;
      if (self->_startPending) {
        self->_startPending = false;
        if (self->rebuild) self->rebuild();
      }
    }
  } clear{this, alive};
  NopayEngine* engine = _engine;
  // Holds a share of the flow, so it lives through the waits even if _changed() replaces _flow.
  // Calling flow() first builds it when there is none.
  std::shared_ptr<NopayFlowA> flowNow = _flow ? _flow : (flow(), _flow);
  if (auto spent = engine->spentEnd()) {
    engine->ui().tap(NpTarget::ring);
    auto showing = flowNow->showEnd(_flowContext(), *spent);
    co_await showing;
    co_return;
  }
  _startPending = true;
  if (rebuild) rebuild();
  auto checking = engine->offerAvailable();
  const bool available = co_await checking;
  if (!alive) co_return;
  _startPending = false;
  if (rebuild) rebuild();
  // Page and route are checked again, as the page may have left or been covered during the wait.
  BuildContext* c = _contextNow();
  if (!c || !nopayQuizMayOpen(*c)) co_return;
  if (available) {
    auto starting = flowNow->startTapped(_flowContext(), NpTarget::ring);
    co_await starting;
  } else {
    engine->ui().tap(NpTarget::sheetSignup);
    if (callbacks.openAuth) {
      auto opening = callbacks.openAuth(true);
      co_await opening;
    }
  }
}

// A guest's offer has its own start row, so the card shows then only for a permission or sysext
// problem. A signed-in offer does show the card.
bool NopayTrialHomeHooks::cardVisible() const {
  const NopayHomeView& v = view();
  if (v.stage == NopayHomeStage::hidden) return false;
  if (hooksGuestOffer(v)) return v.permissionDenied || v.sysextIssue.has_value();
  return true;
}

bool NopayTrialHomeHooks::takesAutofixRoom() const {
  const NopayHomeStage s = view().stage;
  return s != NopayHomeStage::hidden && s != NopayHomeStage::offer;
}

Widget NopayTrialHomeHooks::card(BuildContext*) {
  _compact = true;
  const Alive alive = guard_.token();
  auto changeCountry = [this, alive] {
    if (alive) spawn(flow().changeCountry(_flowContext()), "trial change country");
  };
  Widget card = NopayTrialCard({.view = view(),
                                .compact = true,
                                .onCta =
                                    [this, alive] {
                                      if (alive)
                                        spawn(flow().ctaTapped(_flowContext()), "trial cta");
                                    },
                                .onChangeCountry = changeCountry,
                                .onCardTap = changeCountry});
  return NopayMeasured(std::move(card), [this, alive](double height) {
    if (!alive) return;
    auto it = _cardHeights.find(_compact);
    // Changes up to 0.5 are ignored; a rebuild measures again, and small differences could
    // otherwise keep it going. After 120, 120.3 is dropped and 121 stored.
    if (it != _cardHeights.end() && std::abs(it->second - height) <= 0.5) return;
    _cardHeights[_compact] = height;
    if (rebuild) rebuild();
  });
}

Widget NopayTrialHomeHooks::protocolPill() {
  const NopayHomeView& v = view();
  if (!hooksTrialStage(v.stage)) return Widget();
  const bool busy = v.tunnelLook == NopayTunnelLook::connecting ||
                    v.tunnelLook == NopayTunnelLook::disconnecting || v.switchingTo.has_value();
  const Alive alive = guard_.token();
  return NopayProtocolPill({.busy = busy, .onTap = [this, alive] {
                              if (alive) _engine->ui().tap(NpTarget::protocolPill);
                            }});
}

// True when the line may show. It is hidden for a start pending outside the trial stages, and
// beside a visible card when the ring is 120 or smaller; an unknown ring size doesn't hide it.
bool NopayTrialHomeHooks::connectingLine(std::optional<double> ringSize) const {
  if (_startPending && !hooksTrialStage(view().stage)) return false;
  return !(cardVisible() && ringSize && *ringSize <= 120);
}

Widget NopayTrialHomeHooks::bannerAction(BuildContext*) {
  const NopayHomeView& v = view();
  if (v.stage != NopayHomeStage::offer || !v.signedIn) return Widget();
  if (!_bannerLogged) {
    _bannerLogged = true;
    _engine->ui().cta("banner");
    _engine->ui().screen(NpScreen::a1b, "signed_in");
  }
  const Alive alive = guard_.token();
  return NopayBannerAction({.minutes = v.minutes, .onTap = [this, alive] {
                              if (alive) spawn(flow().startTapped(_flowContext()), "trial start");
                            }});
}

Widget NopayTrialHomeHooks::guestRow(BuildContext* context) {
  const NopayHomeView& v = view();
  Widget row;
  const Alive alive = guard_.token();
  if (hooksGuestOffer(v)) {
    row = NopayStartRow({.minutes = v.minutes, .onTap = [this, alive] {
                           if (alive) spawn(flow().startTapped(_flowContext()), "trial start");
                         }});
  } else if (hooksTrialStage(v.stage)) {
    row = trialRow(context);
  } else {
    return Widget();
  }
  return NopayMeasured(std::move(row), [this, alive](double height) {
    if (!alive) return;
    if (_guestRowHeight && std::abs(*_guestRowHeight - height) <= 0.5) return;
    _guestRowHeight = height;
    if (rebuild) rebuild();
  });
}

// The flow is looked up at the tap, so a row drawn before a flow was replaced still reaches the
// new one.
Widget NopayTrialHomeHooks::trialRow(BuildContext*) {
  const Alive alive = guard_.token();
  return NopayTrialLocationRow({.view = view(),
                                .onTap =
                                    [this, alive] {
                                      if (alive) flow().rowTapped(_flowContext());
                                    },
                                .onGear =
                                    [this, alive] {
                                      if (alive)
                                        spawn(flow().gearTapped(_flowContext()), "trial gear");
                                    }});
}

Widgets NopayTrialHomeHooks::signedInRows(BuildContext* context) {
  if (!active()) return {};
  return {NopaySignedInHeading(view()), SizedBox(0, 4), trialRow(context)};
}

// Before the first measurement these are estimates: 56 is the start row's fixed height, 55 the
// trial row's minimum, and 58 is used with ruDirect. After that the last measured height holds,
// also when the row changes its kind, until a new one is reported.
std::optional<double> NopayTrialHomeHooks::guestRowHeight() const {
  const NopayHomeView& v = view();
  if (!hooksGuestOffer(v) && !hooksTrialStage(v.stage)) return std::nullopt;
  if (_guestRowHeight) return _guestRowHeight;
  if (hooksGuestOffer(v)) return 56.0;
  return v.ruDirect ? 58.0 : 55.0;
}

std::optional<NopayGuestSheetSizes> NopayTrialHomeHooks::guestSheet(double actions, double bottom,
                                                                    double height, double tv) {
  const auto row = guestRowHeight();
  if (!row) return std::nullopt;
  const NopayGuestSheet s = NopayGuestSheet::withRow(actions, bottom, height, *row, tv);
  return NopayGuestSheetSizes{
      .fraction = s.fraction, .topPad = s.topPad, .bottomPad = s.bottomPad, .gap = s.gap};
}

}  // namespace quelvo

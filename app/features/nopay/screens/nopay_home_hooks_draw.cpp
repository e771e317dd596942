// What the trial's home hooks give the home page to draw and where the taps on it go.
#include <algorithm>
#include <cmath>
#include <utility>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/home/nopay_home_elements.h"
#include "features/nopay/home/nopay_trial_card.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

// The offer stage splits on sign-in: signed out, the start row and the ring carry the offer;
// signed in, bannerAction does, and ringTapped leaves the ring to the page.
bool drawGuestOffer(const NopayHomeView& v) {
  return v.stage == NopayHomeStage::offer && !v.signedIn;
}

// The start row's icon of flows B (tuning) and C (another route); flow A keeps the row's own.
std::optional<IconData> drawStartIcon(NopayFlow kind) {
  if (kind == NopayFlow::b) return app_icons::tune;
  if (kind == NopayFlow::c) return app_icons::split;
  return std::nullopt;
}

}  // namespace

bool NopayTrialHomeHooks::active() const { return nopayTrialStage(view().stage); }

// A trial stage wins over a pending start, so the ring follows the tunnel as soon as the trial has
// one to show. An empty answer means these hooks ask for no look of their own.
std::optional<ConnectState> NopayTrialHomeHooks::ringLook() const {
  const NopayHomeView& v = view();
  if (nopayTrialStage(v.stage)) {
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
  // Set by _guestRingSteps while it waits for the offer check, so the ring answers the tap before
  // any tunnel exists.
  if (_startPending) return ConnectState::connecting;
  return std::nullopt;
}

// True means the tap is taken, even when the page is gone and no flow is started; a false answer
// leaves the tap to the caller.
bool NopayTrialHomeHooks::ringTapped() {
  const NopayHomeView& v = view();
  const bool owns = nopayTrialStage(v.stage) || v.stage == NopayHomeStage::failed ||
                    v.stage == NopayHomeStage::offline || v.stage == NopayHomeStage::apiDown ||
                    drawGuestOffer(v);
  if (!owns) return false;
  if (_contextNow()) spawn(flow().ringTapped(_flowContext()), "trial ring");
  return true;
}

Task<void> NopayTrialHomeHooks::guestRing() {
  // Drops a second tap while the first run is still waiting on its check, sheet or page.
  if (_guestBusy) return readyTask();
  // ringTapped() both asks and acts: when it returns true the flow has already been started, so
  // nothing more may run here.
  if (ringTapped() || MyAPI::auth()) return readyTask();
  BuildContext* c = _contextNow();
  if (!c || !nopayQuizMayOpen(*c)) return readyTask();
  return _guestRingSteps();
}

Task<void> NopayTrialHomeHooks::_guestRingSteps() {
  // The token is taken before the first wait, because the hooks can be destroyed while this
  // coroutine is suspended. Clear runs on every way out, an exception included: if the offer check
  // throws, _startPending is still true, so Clear drops it and redraws the ring.
  const Alive alive = guard_.token();
  _guestBusy = true;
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
  // The run keeps the engine and flow it began with. The shared pointer holds the flow through the
  // waits even if _flow is reset; calling flow() first fills _flow when it is still empty.
  NopayEngine* engine = _engine;
  std::shared_ptr<NopayFlowA> flowNow = _flow ? _flow : (flow(), _flow);
  // A trial already used up goes straight to its end, with no offer check and no connecting look.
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
  // Must come before any member is touched, since `this` may be gone after the wait.
  if (!alive) co_return;
  // Cleared before the flow or the auth page opens, so the ring does not stay on connecting behind
  // it.
  _startPending = false;
  if (rebuild) rebuild();
  BuildContext* c = _contextNow();
  // The user may have left or opened another route during the check; a late answer must not open
  // anything on top of that.
  if (!c || !nopayQuizMayOpen(*c)) co_return;
  if (available) {
    auto starting = flowNow->startTapped(_flowContext(), NpTarget::ring);
    co_await starting;
  } else {
    // With no offer to start, the tap leads to sign-up. The tap is reported even when the page
    // gave no openAuth callback.
    engine->ui().tap(NpTarget::sheetSignup);
    if (callbacks.openAuth) {
      auto opening = callbacks.openAuth(true);
      co_await opening;
    }
  }
}

bool NopayTrialHomeHooks::cardVisible() const {
  const NopayHomeView& v = view();
  if (v.stage == NopayHomeStage::hidden) return false;
  // For a guest the start row already shows the offer, so the card appears only to explain a
  // denied permission or a system extension issue.
  if (drawGuestOffer(v)) return v.permissionDenied || v.sysextIssue.has_value();
  return true;
}

// Narrower than cardVisible(): a signed-in user at the offer stage has a visible card, yet this
// answers false.
bool NopayTrialHomeHooks::takesAutofixRoom() const {
  const NopayHomeStage s = view().stage;
  return s != NopayHomeStage::hidden && s != NopayHomeStage::offer;
}

Widget NopayTrialHomeHooks::card(BuildContext*) {
  _compact = true;
  // The page can keep these callbacks longer than the hooks live, so each one checks the token
  // before using `this`.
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
    // A redraw measures the card again, so the half-pixel tolerance ends the loop: after 120, a
    // height of 120.4 is ignored, while 121 is stored and redraws once more.
    if (it != _cardHeights.end() && std::abs(it->second - height) <= 0.5) return;
    _cardHeights[_compact] = height;
    if (rebuild) rebuild();
  });
}

Widget NopayTrialHomeHooks::protocolPill() {
  const NopayHomeView& v = view();
  if (!nopayTrialStage(v.stage)) return Widget();
  // A place switch counts as busy even while the tunnel still looks connected.
  const bool busy = v.tunnelLook == NopayTunnelLook::connecting ||
                    v.tunnelLook == NopayTunnelLook::disconnecting || v.switchingTo.has_value();
  const Alive alive = guard_.token();
  return NopayProtocolPill({.busy = busy, .onTap = [this, alive] {
                              if (alive) _engine->ui().tap(NpTarget::protocolPill);
                            }});
}

bool NopayTrialHomeHooks::connectingLine(std::optional<double> ringSize) const {
  if (_startPending && !nopayTrialStage(view().stage)) return false;
  // Next to a visible card the line needs a ring larger than 120: at 120 the answer is false, at
  // 121 true. With no ring size given, it is true.
  return !(cardVisible() && ringSize && *ringSize <= 120);
}

Widget NopayTrialHomeHooks::bannerAction(BuildContext*) {
  const NopayHomeView& v = view();
  if (v.stage != NopayHomeStage::offer || !v.signedIn) return Widget();
  // Building repeats with every redraw; the flag keeps the banner from being reported each time.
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
  if (drawGuestOffer(v)) {
    row = NopayStartRow({.minutes = v.minutes,
                         .onTap =
                             [this, alive] {
                               if (alive) spawn(flow().startTapped(_flowContext()), "trial start");
                             },
                         .title = nopayBcStartTitle(v),
                         .caption = nopayBcStartCaption(v),
                         .icon = drawStartIcon(v.flow)});
  } else if (nopayTrialStage(v.stage)) {
    row = trialRow(context);
  } else {
    return Widget();
  }
  // Both kinds of row are measured into the same field, which guestRowHeight() then prefers over
  // its estimates.
  return NopayMeasured(std::move(row), [this, alive](double height) {
    if (!alive) return;
    if (_guestRowHeight && std::abs(*_guestRowHeight - height) <= 0.5) return;
    _guestRowHeight = height;
    if (rebuild) rebuild();
  });
}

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

std::optional<double> NopayTrialHomeHooks::guestRowHeight() const {
  const NopayHomeView& v = view();
  if (!drawGuestOffer(v) && !nopayTrialStage(v.stage)) return std::nullopt;
  // Until the first measurement, fixed estimates stand in: 56 for the start row, 58 for a trial
  // row with the direct route line, 55 without it.
  if (_guestRowHeight) return _guestRowHeight;
  if (drawGuestOffer(v)) return 56.0;
  return v.ruDirect ? 58.0 : 55.0;
}

std::optional<NopayGuestSheetSizes> NopayTrialHomeHooks::guestSheet(double actions, double bottom,
                                                                    double height, double tv) {
  // The sheet is sized only when there is a row to fit. An unmeasured trial row with a direct
  // route passes 58 as R.
  const auto row = guestRowHeight();
  if (!row) return std::nullopt;
  const NopayGuestSheet s = NopayGuestSheet::withRow(actions, bottom, height, *row, tv);
  return NopayGuestSheetSizes{
      .fraction = s.fraction, .topPad = s.topPad, .bottomPad = s.bottomPad, .gap = s.gap};
}

}  // namespace quelvo

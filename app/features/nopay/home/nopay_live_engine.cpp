/*
 * Merges the controller's trial state, the feed's start and connect answers and the held offer
 * into one immutable home view. A change from the controller or feed drops the cached view and
 * notifies listeners, and the next view() call rebuilds it through _build. While a trial is live a
 * ticker does the same each period, so time-based values keep moving. IPv6 readings are tracked
 * apart from the view, because they belong to one trial and are also saved to memory.
 */
#include "features/nopay/home/nopay_live_engine.h"

#include <algorithm>

#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_memories.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/saturating.h"
#include "localization/catalog_names.h"
#include "localization/text_case.h"

namespace quelvo {

namespace {

bool liveSameCode(const std::string& a, const std::string& b) {
  return lowerAscii(a) == lowerAscii(b);
}

NopayPlace livePlaceOf(const std::optional<NopayRouteNode>& node) {
  if (!node) return {};
  return NopayPlace{node->country, node->countryName, node->cityName};
}

// Only these four reasons have a text for the end card. Any other, such as paid, gives nullopt,
// and _build then leaves v.end unset.
std::optional<std::string> liveEndText(const std::optional<NopayEndReason>& reason) {
  if (!reason) return std::nullopt;
  switch (*reason) {
    case NopayEndReason::expired:
    case NopayEndReason::stopped:
    case NopayEndReason::trafficCap:
    case NopayEndReason::revoked:
      return std::string(nopayWire(*reason));
    default:
      return std::nullopt;
  }
}

}  // namespace

// An unknown code is returned as it stands, so the name is empty only for an empty code or an
// empty catalog entry.
std::string nopayCountryName(const std::string& code, const std::string& language) {
  if (code.empty()) return {};
  return countryNameForCode(code, language).value_or(code);
}

// The collaborators are the base class, so they are set before any member and uiEvents can already
// take feed. The listeners go in only in the body, when all the members they reach exist.
NopayLiveEngine::NopayLiveEngine(NopayLiveEngineParts parts)
    : NopayLiveCollaborators(parts.services),
      offersForGuests(parts.offersForGuests),
      storeName(std::move(parts.storeName)),
      uiEvents(feed),
      headProbe(std::move(parts.headProbe)),
      keys(parts.keys),
      language_(std::move(parts.language)),
      owned_(std::move(parts.owned)) {
  controllerListening_ = controller.addListener([this] { _changed(); });
  feedListening_ = feed.addListener([this] { _changed(); });
  offers.setRecheckListener([this, alive = guard.token()](NopayOfferState state) {
    if (alive) _offerRechecked(std::move(state));
  });
  spawn(_loadKept(), "nopay kept cart");
  _giveNotices();
}

NopayLiveEngine::~NopayLiveEngine() {
  dispose();
  offers.setRecheckListener({});
}

// Safe to repeat: the destructor calls it again after an explicit dispose, and the flag makes the
// second call return at once. The flag is set first, so a change arriving during teardown is
// ignored by _changed.
void NopayLiveEngine::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ticker_.cancel();
  if (bc_) bc_->dispose();
  controllerListening_.reset();
  feedListening_.reset();
  priceListening_.reset();
}

NopayBcLive& NopayLiveEngine::bc() {
  if (!bc_) bc_ = std::make_unique<NopayBcLive>(*this);
  return *bc_;
}

const NopayHomeView& NopayLiveEngine::view() const {
  // Reading the view fills the engine's own cache; the engine itself is never const.
  auto& self = const_cast<NopayLiveEngine&>(*this);
  // The cache belongs to one account scope. Comparing it on each read rebuilds the view after an
  // account change even when no listener has fired.
  const int64_t generation = offers.accountScope();
  if (generation != viewGeneration_) {
    viewGeneration_ = generation;
    cachedView_.reset();
  }
  if (cachedView_) return *cachedView_;
  auto built = std::make_shared<const NopayHomeView>(self._build());
  cachedView_ = built;
  // A second owner besides the cache: _dropView clears only cachedView_, so a reference handed out
  // earlier stays valid until the next build replaces heldView_. Callers must not keep it beyond
  // that.
  heldView_ = built;
  self._rememberCart(*built);
  return *built;
}

void NopayLiveEngine::_dropView() const { cachedView_.reset(); }

// A busy controller counts as live too, so the ticker already runs during a start, before the
// phase becomes active.
bool NopayLiveEngine::_live() const {
  const NopayPhase phase = controller.state().phase;
  return phase == NopayPhase::active || phase == NopayPhase::paused ||
         controller.busy() != NopayBusy::none;
}

void NopayLiveEngine::_changed() {
  if (disposed_) return;
  // Dropped before anything else so that whoever reads the view from here on, above all the
  // listeners notified last, gets a fresh build.
  _dropView();
  _clearEndShownWhileLive();
  _trackIpv6();
  _planNotices();
  if (_live()) {
    // An already running ticker is left alone; restarting it here would push the next tick back
    // with every change.
    if (!ticker_.active()) {
      ticker_ = scheduler().periodic(kNopayTickPeriod, [this] {
        _dropView();
        notifyListeners();
      });
    }
  } else {
    ticker_.cancel();
  }
  notifyListeners();
}

// The endShownKey test also keeps this cheap: both _changed and _build call it, but the memory is
// written only on the call that actually clears a key.
void NopayLiveEngine::_clearEndShownWhileLive() {
  const NopayPhase phase = controller.state().phase;
  if ((phase != NopayPhase::active && phase != NopayPhase::paused) || !endShownKey) return;
  // A new session makes the old end unseen.
  endShownKey.reset();
  spawn(NopayStartMemory::saveEndShownFor(std::nullopt), "nopay end shown");
}

std::string NopayLiveEngine::_language() const {
  std::string lang = language_ ? language_() : std::string();
  return lang.empty() ? "en" : lang;
}

NopayHomeView NopayLiveEngine::_build() {
  // Must run before ipv6State and profileIpv6 are read below, as view() can be called before
  // _changed has taken in the latest answers.
  _trackIpv6();
  // `status` refers into this local copy of the state, so the copy has to live for the whole
  // build.
  const NopayState state = controller.state();
  const std::optional<TrialStatus>& status = state.status;
  const NopayBusy busy = controller.busy();
  const std::optional<NopayStart> start = feed.start();
  const std::optional<NopayConnect>& connect = feed.connect();
  const std::optional<NopayOfferState> held = _offer();
  const std::optional<NopayOffer> offer = held ? held->offer : std::nullopt;
  const bool running = state.phase == NopayPhase::active || state.phase == NopayPhase::paused;

  NopayHomeView v;
  v.flow = offer && offer->flow ? *offer->flow : state.flow.value_or(NopayFlow::a);

  std::string directCode;
  if (status && status->directCountry) {
    directCode = *status->directCountry;
  } else if (start && start->directCountry) {
    directCode = start->directCountry->code;
  }
  v.directCountry = directCode;
  v.directCountryName = start && start->directCountry && !start->directCountry->name.empty()
                            ? start->directCountry->name
                            : nopayCountryName(directCode, _language());
  v.ruDirect = status ? status->ruDirect : connect ? connect->ruDirect : false;

  bool directApplied = false;
  // The precedence is the reverse of v.ruDirect above: here the connect answer beats the status.
  // With status true and connect false, the rule is shown as chosen but its chip is not applied.
  if (!directCode.empty()) directApplied = connect ? connect->ruDirect : status && status->ruDirect;
  for (const NopayCheckCategory category : nopayChipOrder(v.ruDirect)) {
    v.chips.push_back({category, _chipState(category, directApplied)});
  }

  const bool picking = busy == NopayBusy::starting || busy == NopayBusy::picking;
  std::optional<NopayRouteNode> exitNode = status && status->exit ? status->exit
                                           : connect              ? connect->route.exit
                                                                  : std::nullopt;
  const NopayMode routeMode = status && status->mode ? *status->mode
                              : connect              ? connect->mode
                                                     : NopayMode::single;
  std::optional<NopayRouteNode> entryNode;
  // The entry is read only in pair mode, so an entry node present in a single-mode answer does not
  // turn the view into a pair.
  if (routeMode == NopayMode::pair) {
    entryNode = status && status->entry ? status->entry
                : connect               ? connect->route.entry
                                        : std::nullopt;
  }

  // The first match wins: a handover hides everything, then a pick in progress, then a running
  // trial. Only when none of these holds do the pinned stage and the offer cards decide.
  if (handedOver) {
    v.tunnelLook = NopayTunnelLook::idle;
    v.stage = NopayHomeStage::hidden;
  } else if (picking) {
    v.tunnelLook = NopayTunnelLook::connecting;
    v.stage = NopayHomeStage::picking;
  } else if (running) {
    // turningOn outranks tunnelDown, so a tunnel on its way up shows as running and connecting
    // rather than vpnOff.
    if (!tunnelDown || turningOn) {
      v.stage = NopayHomeStage::running;
      v.tunnelLook = turningOn || switchingTo ? NopayTunnelLook::connecting
                     : turningOff             ? NopayTunnelLook::disconnecting
                                              : NopayTunnelLook::connected;
    } else {
      v.stage = NopayHomeStage::vpnOff;
      v.tunnelLook = turningOff ? NopayTunnelLook::disconnecting : NopayTunnelLook::idle;
    }
  } else {
    v.tunnelLook = NopayTunnelLook::idle;
    const NopayCardState card = held ? held->card : NopayCardState::hidden;
    // A pinned stage beats the offer cards and the signed-in rules, but not a handover, a pick or
    // a running trial.
    if (pinnedStage) {
      v.stage = *pinnedStage;
    } else if (signedIn) {
      if (offer && offer->audience == NopayAudience::signedInNoService && offer->eligible &&
          card == NopayCardState::offer) {
        v.stage = NopayHomeStage::offer;
      } else {
        v.stage = _keepCardDue() ? NopayHomeStage::returnWindow : NopayHomeStage::hidden;
      }
    } else if (card == NopayCardState::offer || card == NopayCardState::busy) {
      v.stage = NopayHomeStage::offer;
    } else if (card == NopayCardState::returnWindow || _keepCardDue()) {
      v.stage = NopayHomeStage::returnWindow;
    } else {
      v.stage = NopayHomeStage::hidden;
    }
  }

  _clearEndShownWhileLive();
  if (!handedOver && state.phase == NopayPhase::ended && status && state.trialId) {
    // Names one end of one session. Trial 7, session 2 without a bonus gives "7:2:false"; once the
    // bonus is granted it is "7:2:true", so an end already marked as shown can appear again.
    const std::string key = std::to_string(*state.trialId) + ":" + std::to_string(state.sessionNo) +
                            ":" + (status->bonusGranted ? "true" : "false");
    const std::optional<std::string> reason =
        liveEndText(state.endReason ? state.endReason : status->endReason);
    if (endShownKey != key && !_suppression() && reason) {
      std::optional<WallTime> endedAt;
      if (state.endedAt) endedAt = nopayUtcOfServerTime(*state.endedAt);
      v.end = NopayEndInfo{*reason, status->endedUnseen, endedAt, status->usedS};
    }
  }

  const std::optional<NopayReturnWindow> window =
      offer ? std::optional<NopayReturnWindow>(offer->returnWindow) : std::nullopt;

  std::string homeCode;
  if (start && start->country && !start->country->code.empty()) {
    homeCode = start->country->code;
  } else if (status && status->pairSwitch) {
    homeCode = status->pairSwitch->country;
  }

  v.pick = start && start->country ? feed.view(start->country->code, start->country->name)
                                   : feed.view("", "");
  const std::string pickEntryCode = v.pick.entryPlace ? v.pick.entryPlace->country : "";
  // The entry comes from the first source that has one: the current route, the pick under way, the
  // status's pair switch, then the first entry of the start answer. A pick's entry counts only
  // while picking; afterwards it is replaced or cleared.
  std::string entryCode = pickEntryCode;
  if (entryNode) {
    entryCode = !entryNode->country.empty()      ? entryNode->country
                : status && status->entryCountry ? *status->entryCountry
                                                 : std::string();
  } else if (!(picking && !pickEntryCode.empty())) {
    if (status && status->pairSwitch) {
      entryCode = status->pairSwitch->entryCountry;
    } else if (start && !start->entries.empty()) {
      entryCode = start->entries.front().country;
    } else {
      entryCode.clear();
    }
  }

  // Without a home country there is nothing to compare, so the status's own flag is used.
  // Otherwise the codes are compared ignoring ASCII case, and "FR" matches "fr".
  if (homeCode.empty()) {
    v.entryHome = status && status->pairSwitch && status->pairSwitch->home;
  } else {
    v.entryHome = !entryCode.empty() && liveSameCode(entryCode, homeCode);
  }
  if (status && status->pairSwitch && !status->pairSwitch->entryCountry.empty()) {
    const NopayPairSwitchRef& ps = *status->pairSwitch;
    v.pairSwitch = NopayPairSwitchView{
        ps.entryCountry,
        ps.entryCountryName.empty() ? nopayCountryName(ps.entryCountry, _language())
                                    : ps.entryCountryName,
        homeCode.empty() ? ps.home : liveSameCode(ps.entryCountry, homeCode)};
  }

  v.exitPlace = livePlaceOf(exitNode);
  // An actionable window replaces the route of the ended trial completely. If its mode is single,
  // entryPlace stays unset even when entryNode exists, so the old entry cannot show up beside the
  // new exit.
  if (v.stage == NopayHomeStage::returnWindow && window && window->actionable()) {
    v.exitPlace = livePlaceOf(window->exit);
    if (window->mode == NopayMode::pair) v.entryPlace = livePlaceOf(window->entry);
  } else if (entryNode) {
    v.entryPlace = livePlaceOf(entryNode);
  }

  if (running) v.ipv6 = ipv6State;
  // Comparing the optional with false is true only for a known false. An unknown profile value is
  // therefore not pending; pending means IPv6 is enabled while the profile was made without it.
  v.ipv6Pending = ipv6State && ipv6State->available && ipv6State->enabled && profileIpv6 == false;

  if (v.stage != NopayHomeStage::returnWindow) {
    if (status) v.usedSeconds = status->usedS;
    // Without a status, a guest is shown the bonus as available and a signed-in user is not.
    v.bonusAvailable = status ? status->bonusAvailable : !signedIn;
  } else {
    if (window) v.usedSeconds = window->usedS;
    v.bonusAvailable = window && window->bonusAvailable;
  }
  v.bonusGranted = status && status->bonusGranted;
  v.switchesLeft = status ? status->switchesLeft : 2;
  v.switchesUnlimited = status && status->switchesUnlimited;
  v.switchWaitSeconds = _switchWaitLeft();

  v.prices = _prices(homeCode.empty() ? directCode : homeCode, v.entryHome);
  v.minutes = offer && offer->minutes   ? *offer->minutes
              : start && start->minutes ? *start->minutes
                                        : 10;
  v.priceLoading = _priceLoading();
  if (v.flow != NopayFlow::a) {
    // Stays empty when neither the offer nor the start names a length, unlike v.minutes, which
    // falls back to 10.
    std::optional<int64_t> bcMinutes;
    if (offer && offer->minutes) {
      bcMinutes = offer->minutes;
    } else if (start && start->minutes) {
      bcMinutes = start->minutes;
    }
    v.bc = std::make_shared<const NopayBcView>(bc().view(v.flow, bcMinutes));
  }
  // Both notices are tied to the offer stage; the flags may remain set while another stage is
  // showing.
  v.permissionDenied = permissionDenied && v.stage == NopayHomeStage::offer;
  if (sysextIssue && v.stage == NopayHomeStage::offer)
    v.sysextIssue = nopaySysextWire(*sysextIssue);
  v.signedIn = signedIn;
  v.remainingSeconds = controller.remainingSeconds();
  v.endsAt = _endsAt(state.expiresAt);
  v.switchingTo = switchingTo;
  v.pairTried = pairTried;
  v.singlesTried = singlesTried;
  return v;
}

NopayChipState NopayLiveEngine::_chipState(NopayCheckCategory category, bool directApplied) const {
  const auto& states = feed.checkStates();
  if (const auto it = states.find(category); it != states.end()) return it->second;
  if (category != NopayCheckCategory::localDirect) return NopayChipState::pending;
  // Without a site of its own to check, the local-direct rule shows as applied once in force.
  if (!checks.directTarget() || !states.empty()) {
    if (directApplied) return NopayChipState::applied;
    if (!states.empty()) return NopayChipState::unverified;
  }
  return NopayChipState::pending;
}

std::optional<WallTime> NopayLiveEngine::_endsAt(const std::optional<ServerTime>& deadline) {
  if (!deadline) return std::nullopt;
  // Converted once per new deadline, so the shown end does not wander with each re-anchor.
  if (deadline != serverEndsAt_) {
    serverEndsAt_ = deadline;
    // Time left on the trial clock is added to the local wall time: 600 seconds left at 12:00
    // gives 12:10, and that value is returned until the deadline itself changes.
    localEndsAt_ = saturatingPlus(scheduler().wallNow(), saturatingSince(*deadline, clock.now()));
  }
  return localEndsAt_;
}

std::optional<int64_t> NopayLiveEngine::_switchWaitLeft() const {
  if (!switchWaitUntil) return std::nullopt;
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(*switchWaitUntil - clock.monotonic())
          .count();
  if (ms <= 0) return std::nullopt;
  // Rounds up so that a wait still running never reads 0: 1 ms gives 1, 1000 ms gives 1 and 1001
  // ms gives 2.
  return (ms + 999) / 1000;
}

// The order decides which reason is reported: a kept node first, then a paid end, and both apply
// to guests as well. The active-service reasons need a signed-in user, and the app's own VPN count
// stands in when there is no status. Outside the ended phase nothing is suppressed.
std::optional<NopayLiveEngine::Suppression> NopayLiveEngine::_suppression() const {
  const NopayState& state = controller.state();
  if (state.phase != NopayPhase::ended) return std::nullopt;
  const std::optional<TrialStatus>& status = state.status;
  if (status && status->kept) return Suppression{"kept_node", "server"};
  if (state.endReason == NopayEndReason::paid) return Suppression{"kept_node", "app"};
  if (!signedIn) return std::nullopt;
  if (status && status->hasActiveService == true)
    return Suppression{"has_active_service", "server"};
  if ((!status || !status->hasActiveService) && ownVpnCount > 0) {
    return Suppression{"has_active_service", "app"};
  }
  return std::nullopt;
}

bool NopayLiveEngine::_keepCardDue() const { return controller.keepCardOpen() && !_suppression(); }

void NopayLiveEngine::_trackIpv6() {
  const NopayState& state = controller.state();
  // Readings of one trial must not leak into the next, so a changed or missing id clears both
  // before anything new is taken in.
  if (state.trialId != ipv6Trial) {
    ipv6Trial = state.trialId;
    ipv6State.reset();
    profileIpv6.reset();
  }
  if (!state.trialId) return;
  const int64_t trialId = *state.trialId;
  const std::optional<NopayIpv6State> previousState = ipv6State;
  const std::optional<bool> previousProfile = profileIpv6;

  if (const auto& connect = feed.connect()) {
    // Each connect answer is taken in once, by its serial. Without this check an old answer would
    // overwrite newer status readings on every build. The serial is noted even if the answer
    // belongs to another trial and is skipped.
    if (feed.connectSerial() != lastConnect_) {
      lastConnect_ = feed.connectSerial();
      if (connect->ipv6 && (!connect->status || connect->status->trialId == trialId)) {
        ipv6State = connect->ipv6;
        profileIpv6 = connect->ipv6->available ? connect->ipv6->enabled : false;
      }
    }
  }
  if (state.status && state.statusStamp.value != lastStatus_) {
    lastStatus_ = state.statusStamp.value;
    // Status is read after connect, so it wins for ipv6State, but it leaves profileIpv6 alone. A
    // connect with IPv6 off followed by a status with it on gives profile false and state enabled,
    // which _build shows as pending.
    if (state.status->ipv6 && state.status->trialId == trialId) ipv6State = state.status->ipv6;
  }
  if (profileIpv6) ipv6SavedTrial = trialId;
  // Writes only when a reading differs from the one at the start of this call, since this method
  // runs on every build and every tick would otherwise save again.
  if (ipv6State && ipv6SavedTrial == trialId &&
      (ipv6State != previousState || profileIpv6 != previousProfile)) {
    spawn(NopayIpv6Memory::save(trialId, NopayIpv6Recall{*ipv6State, profileIpv6}),
          "nopay ipv6 memory");
  }
}

}  // namespace quelvo

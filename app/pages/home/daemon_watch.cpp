#include "pages/home/daemon_watch.h"

#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/stores/vpn_desired_state.h"

namespace quelvo {

void HomeDaemonWatch::start() {
  presence_ = DaemonPresence::instance().state().addListener([this] { onPresence(); });
  if (DaemonPresence::instance().missing()) onPresence();
}

void HomeDaemonWatch::stop() {
  presence_.reset();
  recheck_.cancel();
}

void HomeDaemonWatch::onPresence() {
  if (!ctx_.alive()) return;
  const auto key = DaemonPresence::instance().reasonKey();
  if (!key) {
    recheck_.cancel();
    dropReason();
    auto& c = ctx_.model().connect;
    if (c.connectState == ConnectState::disconnect && VpnDesiredState::serviceId() &&
        VpnDesiredState::protocol()) {
      ctx_.engine().trace("daemon answers again: resuming the tunnel");
      ctx_._autoResume().nudge();
    }
    return;
  }
  // A socket that refuses this user may still have a daemon and a tunnel behind it.
  if (DaemonPresence::instance().state().value() == DaemonPresenceState::notRunning) {
    tunnelEndedWithDaemon();
  }
  showReason(*key);
  if (!recheck_.active()) {
    const Alive alive = ctx_.alive();
    recheck_ = scheduler().periodic(kDaemonRecheckEvery, [this, alive] {
      if (!alive) return;
      // A services reload clears the error it found shown: the reason stands again while the
      // daemon is still missing and nothing else is shown.
      const auto still = DaemonPresence::instance().reasonKey();
      if (still && !ctx_.model().error._homeError) showReason(*still);
      spawn(DaemonPresence::instance().recheck(), "home daemon recheck");
    });
  }
}

void HomeDaemonWatch::tunnelEndedWithDaemon() {
  auto& m = ctx_.model();
  auto& c = m.connect;
  // Our own connect call and a switch end by themselves (they fail with the daemon's reason).
  const bool live = c.connectState == ConnectState::connect ||
                    c.connectState == ConnectState::disconnecting ||
                    (c.connectState == ConnectState::connecting && !c._connectInFlight);
  if (!live || c._switching) return;
  auto& engine = ctx_.engine();
  engine.trace("daemon gone: the tunnel ended with it");
  // Not the customer's stop: the wish survives and comes back with the daemon.
  if (VpnDesiredState::serviceId()) VpnDesiredState::setSessionResumeEligible(true);
  // Supersedes a stop, a connection wait or a live reading still waiting on the daemon.
  ++c._connectOperation;
  c._ownConnectPending = false;
  ctx_._stopTunnelPoll();
  const auto& selected = m.selection._selectedService;
  auto serviceId = engine.activeServiceId();
  if (!serviceId && selected) serviceId = selected->id;
  ctx_.seams().disconnectedEvent(std::string(wireName(c._selectedProtocol)), serviceId,
                                 DisconnectSource::system, engine.splitTunnelActive());
  ctx_.rebuild([&] {
    c._reconnectingInPlace = false;
    c._tunnelDropped = true;
    c._connectPressed = false;
    ctx_.setConnectState(ConnectState::disconnect);
  });
}

void HomeDaemonWatch::showReason(const std::string& key) {
  if (!MyAPI::auth()) return;
  auto& e = ctx_.model().error;
  const std::string text = tr(key);
  if (e._homeError != text) {
    ctx_.rebuild([&] { ctx_._setHomeError(text, HomeErrorOrigin::capture()); });
  }
  shownSerial_ = ctx_.model().error._homeErrorSerial;
}

void HomeDaemonWatch::dropReason() {
  if (!shownSerial_) return;
  const int64_t serial = *shownSerial_;
  shownSerial_.reset();
  // Only the reason this watch put up: a later error stays.
  if (ctx_.model().error._homeErrorSerial != serial) return;
  ctx_.rebuild([&] { ctx_._setHomeError(std::nullopt, nullptr); });
}

}  // namespace quelvo

// The engine poll, run when the tunnel or the tray host may have changed, and the grace a drop
// nobody explained gets (re-read every 5 s while it runs).
#include "foundation/exception_text.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"
#include "services/tray/tray_host_probe.h"

namespace quelvo {

using namespace tray_detail;

void DesktopTray::startFollowing() {
  stopFollowing();
  tunnelChanges_ = hooks_.followTunnel([this] { pollSoon(); });
  if (probe_) {
    hostChanges_ = probe_->watch([this] {
      spawn(
          [](DesktopTray* self) -> Task<void> {
            const Alive alive = self->lifetime_.token();
            const bool wasVisible = self->iconVisible_;
            co_await self->syncIcon();
            if (!alive || self->stopped_) co_return;
            if (wasVisible && !self->iconVisible_) self->showWindowQuietly();
            if (wasVisible != self->iconVisible_) co_await self->refreshMenu();
          }(this),
          "tray host");
    });
  }
}

void DesktopTray::stopFollowing() {
  tunnelChanges_.reset();
  hostChanges_.reset();
  recheckTimer_.cancel();
}

void DesktopTray::pollSoon() {
  if (stopped_) return;
  if (pollRunning_) {
    pollAgain_ = true;
    return;
  }
  spawn(poll(), "tray poll");
}

Task<void> DesktopTray::poll() {
  if (pollRunning_ || stopped_) co_return;
  pollRunning_ = true;
  const Alive alive = lifetime_.token();
  bool lost = false;
  try {
    co_await pollOnce();
  } catch (...) {
    if (!alive) co_return;
    ++pollFailures_;
    if (state_ != "unknown" && pollFailures_ == 1) {
      kTrayLog.debug("status poll hiccup ({}): {}", pollFailures_, describeCurrentException().type);
    } else {
      state_ = "unknown";
      refreshStateIcon();
      kTrayLog.debug("status: {}", describeCurrentException().type);
      lost = true;
    }
  }
  if (!alive) co_return;
  if (lost) {
    try {
      co_await refreshMenu();
    } catch (...) {
    }
    if (!alive) co_return;
  }
  pollRunning_ = false;
  // Nothing tells when a grace is over or a failed read would answer: those are read again. A
  // daemon that is missing says so itself when it comes back.
  recheckTimer_.cancel();
  const bool retry = pollFailures_ > 0 && !DaemonPresence::instance().missing();
  if (!stopped_ && (graceStart_ || retry)) {
    recheckTimer_ = scheduler().after(kPollEvery, [this] { pollSoon(); });
  }
  if (pollAgain_) {
    pollAgain_ = false;
    pollSoon();
  }
}

Task<void> DesktopTray::pollOnce() {
  const Alive alive = lifetime_.token();
  const bool wasVisible = iconVisible_;
  co_await syncIcon();
  if (!alive) co_return;
  if (wasVisible && !iconVisible_) showWindowQuietly();

  auto status = co_await withTimeout(hooks_.engineStatus(), kStatusLimit);
  if (!alive) co_return;
  if (!status) throw TrayError("engine status timed out");
  bool blocked = false;
  if (*status == TunnelStatus::disconnected) {
    auto answer = co_await withTimeout(hooks_.killSwitchBlocked(), kKillSwitchLimit);
    if (!alive) co_return;
    blocked = answer && *answer;
  }
  if (stopped_) co_return;
  if (*status == TunnelStatus::connected || *status == TunnelStatus::connecting) {
    protocolLabel_ = hooks_.protocolLabel();
  }
  pollFailures_ = 0;
  const std::string previous = state_;
  const std::string next = nextState(*status, blocked);
  if (previous == "connected" && next == "connecting") reconnectingFromConnected_ = true;
  state_ = next;
  if (next == previous) {
    if (next == "connected") reconnectingFromConnected_ = false;
  } else {
    refreshStateIcon();
    const bool down = next == "disconnected" || next == "error" || next == "blocked";
    const bool dropAlert = (previous == "connected" || reconnectingFromConnected_) && down;
    const bool upAlert = next == "connected" && !reconnectingFromConnected_ &&
                         (previous == "disconnected" || previous == "error" ||
                          previous == "blocked" || previous == "connecting");
    if (next == "connected" || down) reconnectingFromConnected_ = false;
    if (dropAlert || upAlert) {
      bool alertsOn = false;
      try {
        auto reading = hooks_.connectionAlertsOn();
        alertsOn = co_await reading;
      } catch (...) {
        kTrayLog.debug("alert settings: {}", describeCurrentException().type);
      }
      if (!alive) co_return;
      if (alertsOn) showAlert(next);
    }
  }
  co_await buildMenu();
}

std::string DesktopTray::nextState(TunnelStatus status, bool blocked) {
  auto endGrace = [this] {
    graceStart_.reset();
    graceCount_ = 0;
  };
  switch (status) {
    case TunnelStatus::connected:
      endGrace();
      return "connected";
    case TunnelStatus::connecting:
    case TunnelStatus::disconnecting:
      endGrace();
      return "connecting";
    case TunnelStatus::unknown:
      endGrace();
      return "unknown";
    case TunnelStatus::disconnected:
      break;
  }
  if (blocked || home_.pending || home_.busy) {
    endGrace();
    return blocked ? "blocked" : "connecting";
  }
  if (home_.error || !hooks_.desiredTunnelRemembered()) {
    endGrace();
    return home_.error ? "error" : "disconnected";
  }
  // A drop nobody explained: give the tunnel a moment to come back before calling it down.
  if (!graceStart_) {
    if (state_ != "connected") return "disconnected";
    graceStart_ = scheduler().now();
    graceCount_ = 1;
    return "connecting";
  }
  if (graceCount_ >= 2 || scheduler().now() - *graceStart_ >= kDropGrace) {
    endGrace();
    return "disconnected";
  }
  ++graceCount_;
  return "connecting";
}

}  // namespace quelvo

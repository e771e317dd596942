// The engine poll, every 5 s from the start until quit, and the grace a drop nobody explained
// gets.
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"

namespace quelvo {

using namespace tray_detail;

void DesktopTray::startPolling() {
  // quit() calls this again when the exit fails; cancelling first leaves one timer running.
  pollTimer_.cancel();
  pollTimer_ = scheduler().periodic(kPollEvery, [this] { spawn(poll(), "tray poll"); });
}

void DesktopTray::stopPolling() { pollTimer_.cancel(); }

Task<void> DesktopTray::poll() {
  // A round can outlast the 5 s period: the status may take 4 s and the kill switch 2 s more.
  // Ticks that fall into a running round are dropped.
  if (pollRunning_ || stopped_) co_return;
  pollRunning_ = true;
  const Alive alive = lifetime_.token();
  bool lost = false;
  try {
    co_await pollOnce();
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return;
    ++pollFailures_;
    // One failure after a known state keeps that state on show. A second in a row, or a first
    // while already "unknown", takes the other branch; pollOnce() resets the count once a status
    // is in.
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
      // pollOnce() threw before reaching its own buildMenu(), so the menu has to learn of
      // "unknown" here.
      co_await refreshMenu();
    } catch (...) {
      rethrowIfCancelled();
    }
    if (!alive) co_return;
  }
  pollRunning_ = false;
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
    // A kill switch that does not answer in time counts as not blocking.
    blocked = answer && *answer;
  }
  // quit() may have run during the awaits; from then on the poll must not change the state or
  // raise alerts.
  if (stopped_) co_return;
  if (*status == TunnelStatus::connected || *status == TunnelStatus::connecting) {
    protocolLabel_ = hooks_.protocolLabel();
  }
  pollFailures_ = 0;
  const std::string previous = state_;
  const std::string next = nextState(*status, blocked);
  // Remembers that a reconnect began from a live connection. Connected, connecting, connected
  // raises no alert, while connected, connecting, disconnected still raises the drop alert
  // although the previous state was only "connecting".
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
        // Unreadable alert settings leave alertsOn false: the alert is skipped, but the menu is
        // still rebuilt.
        rethrowIfCancelled();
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
  // Both cases explain the missing tunnel, so no grace is needed; "blocked" wins over a pending or
  // busy home.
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
    // Grace starts from "connected" alone, so a tunnel already reported down is not turned back to
    // "connecting" by later polls.
    if (state_ != "connected") return "disconnected";
    graceStart_ = scheduler().now();
    graceCount_ = 1;
    return "connecting";
  }
  // With polls 5 s apart, the drop at 0 s sets the count to 1, the poll at 5 s raises it to 2, and
  // the one at 10 s reports "disconnected". A late second poll, say at 9 s, ends the grace by time
  // instead.
  if (graceCount_ >= 2 || scheduler().now() - *graceStart_ >= kDropGrace) {
    endGrace();
    return "disconnected";
  }
  ++graceCount_;
  return "connecting";
}

}  // namespace quelvo

/*
 * Keeps the home page's error text together with its origin, and clears stop-failed errors once
 * the tunnel has been replaced. Setting and clearing go through _setHomeError, which filters by
 * origin and counts changes in a serial.
 */
#include "pages/home/home_error.h"

#include "localization/translations.h"

namespace quelvo {
namespace {

bool isStopFailedKey(const std::optional<std::string>& key) {
  return key == "protocol_switch_stop_failed" || key == "service_switch_stop_failed";
}

bool sameAccount(const HomeErrorOrigin& a, const HomeErrorOrigin& b) {
  return a.accountRevision == b.accountRevision && a.tokenOwner == b.tokenOwner;
}

}  // namespace

void HomeError::_setHomeError(std::optional<std::string> text, HomeErrorOriginPtr origin,
                              bool vpnPermissionDenied) {
  // An outdated origin may neither set nor clear an error.
  if (origin && !origin->isCurrent()) return;
  auto& e = ctx_.model().error;
  if (!text) {
    e._homeError.reset();
    e._homeErrorOrigin.reset();
    e._vpnPermissionDenied = false;
    ++e._homeErrorSerial;
    return;
  }
  if (!origin) origin = HomeErrorOrigin::capture();
  // Checked after the clear branch, so a silent origin can still clear but never replaces the
  // shown text.
  if (origin->silent) return;
  const auto& shown = e._homeErrorOrigin;
  // Computed before the fields below are overwritten. Repeating a text for the same account keeps
  // serial 5; a different text makes it 6.
  const bool same =
      e._homeError == text && shown && shown->isCurrent() && sameAccount(*shown, *origin);
  if (!same) ++e._homeErrorSerial;
  e._homeError = std::move(text);
  e._homeErrorOrigin = std::move(origin);
  e._vpnPermissionDenied = vpnPermissionDenied;
}

bool HomeError::_isStopFailedText(const std::optional<std::string>& text) {
  return text &&
         (*text == tr("protocol_switch_stop_failed") || *text == tr("service_switch_stop_failed"));
}

void HomeError::_dropStaleSwitchError() {
  auto& e = ctx_.model().error;
  e._switchError.reset();
  // Other home errors stay.
  if (_isStopFailedText(e._homeError)) _setHomeError(std::nullopt, nullptr);
}

void HomeError::_dropSwitchErrorIfTunnelReplaced() {
  auto& m = ctx_.model();
  if (!isStopFailedKey(m.error._switchError) && !_isStopFailedText(m.error._homeError)) return;
  if (m.connect.connectState == ConnectState::disconnect) {
    // Remembered because a later connect then means a new tunnel.
    m.error._tunnelDownSinceStopFailed = true;
  } else if (m.connect.connectState == ConnectState::connect &&
             (m.error._tunnelDownSinceStopFailed || _stopFailedTargetReached())) {
    _dropStaleSwitchError();
  }
}

bool HomeError::_stopFailedTargetReached() const {
  const auto& e = ctx_.model().error;
  auto& engine = ctx_.engine();
  // A recorded service id decides alone; protocols are not compared.
  if (e._switchStopServiceId) return engine.activeServiceId() == e._switchStopServiceId;
  // With equal source and target, the active protocol would prove nothing.
  return e._switchStopTarget && e._switchStopTarget != e._switchStopFrom &&
         engine.activeProtocolType() == e._switchStopTarget;
}

}  // namespace quelvo

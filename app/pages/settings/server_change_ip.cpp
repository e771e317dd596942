/*
 * Runs the change of a server's IP address from the confirm dialog to the closing of the page, and
 * decides which services may change address or location. The button and the split exit step both
 * start _confirmAndChangeIp, which ends in a closed page, a cooldown or an error line. _changingIp
 * and the two cooldown fields drive what the widgets show, and they change inside
 * page_.operationChanged so that the page learns of it. Work that resumes after a wait checks the
 * page's alive token before touching members.
 */
#include "pages/settings/server_change_ip.h"

#include "localization/translations.h"
#include "pages/settings/server_operation_button.h"
#include "pages/settings/server_rebuilt_close.h"
#include "services/my_api/change_ip_api.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/vpn_restart/vpn_restart.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr const char* kChangeIpIcon = "images/buttons/server_settings/connectivity.png";
constexpr const char* kLocationIcon = "images/buttons/server_settings/location.png";

}  // namespace

// Guest tests and free services are refused whatever their state. Otherwise one configured
// protocol is enough, and a shared service may also pass without one once it is no longer
// provisioning.
bool canChangeServiceLocation(const ActiveService& s) {
  if (!s.canManageInQuelvo() || s.isGuestTest() || s.isFree()) return false;
  return VPNProtocolFactory::hasAnyConfiguredProtocol(s) || (s.isSharedVpn() && !s.provisioning);
}

// Shared services are ruled out first, so the shared branch of the location gate can't apply here:
// a shared service with no protocol that has finished provisioning may change location but not its
// address.
bool canChangeServiceIp(const ActiveService& s) {
  return !s.isSharedVpn() && canChangeServiceLocation(s);
}

bool ServerChangeIp::_isServiceReady() const {
  return VPNProtocolFactory::hasAnyConfiguredProtocol(*page_.operationService());
}

Task<bool> ServerChangeIp::_showChangeIpDialog(bool blocked) {
  Task<std::optional<bool>> asking = showAppConfirmDialog(
      page_.operationContext(),
      tr(blocked ? "change_ip_blocked_message" : "change_ip_confirm_message"), "change-ip-confirm",
      tr(blocked ? "change_ip_blocked_button" : "change_ip_confirm_button"),
      tr(blocked ? "change_ip_blocked_title" : "change_ip_confirm_title"), dangerConfirmExtras());
  const std::optional<bool> answer = co_await asking;
  // Comparing the optional with true makes a dismissed dialog, which has no value, count as a
  // refusal.
  co_return answer == true;
}

// Each co_await lets other code run, so the state is checked again after it.
Task<void> ServerChangeIp::_confirmAndChangeIp(bool blocked) {
  if (page_.operationService()->isSharedVpn() || _changingIp) co_return;
  const Alive alive = page_.operationAlive();
  Task<bool> asking = _showChangeIpDialog(blocked);
  const bool confirmed = co_await asking;
  // The page may have closed or another change may have started while the dialog was open. alive
  // is tested before _changingIp because the member may no longer exist once the page is gone.
  if (!confirmed || !alive || _changingIp) co_return;
  // A copy of the id, so the request and the closing step name the same service even if the page's
  // service object changes during the wait.
  const std::string id = page_.operationService()->id;
  page_.operationChanged([&] {
    _changingIp = true;
    operationError_.reset();
  });
  Task<ChangeIpResult> requesting = serverOperationSeams().changeServiceIp(id);
  const ChangeIpResult result = co_await requesting;
  if (!alive) co_return;
  if (result.success) {
    // The button stays a loading ring until the page is gone.
    Task<void> closing = closeAfterServerRebuilt(page_, alive, id, kChangeIpClosePause);
    co_await closing;
    co_return;
  }
  // A cooldown isn't shown as an error: the shared error line is left empty and the cooldown takes
  // over once the loading state has been released.
  if (result.isCooldown) {
    page_.operationChanged([&] {
      _changingIp = false;
      operationError_.reset();
    });
    _startChangeIpCooldown(result.remainingSeconds);
    co_return;
  }
  page_.operationChanged([&] {
    _changingIp = false;
    operationError_ = result.message.value_or(tr("unexpected_error"));
  });
}

// Starts or replaces a cooldown. The old timer is cancelled first, otherwise two timers would
// count the same field down. Without a positive number of seconds the cooldown is open-ended and
// no timer runs.
void ServerChangeIp::_startChangeIpCooldown(std::optional<int64_t> seconds) {
  _changeIpCooldownTimer.cancel();
  if (!seconds || *seconds < 1) {
    page_.operationChanged([&] {
      _changeIpCooldownSeconds.reset();
      _changeIpCooldownOpen = true;
    });
    return;
  }
  page_.operationChanged([&] {
    _changeIpCooldownSeconds = seconds;
    _changeIpCooldownOpen = false;
  });
  const Alive alive = page_.operationAlive();
  // With 3 seconds the line shows 3, then 2 and 1 after the first two ticks; the third tick finds
  // 1, stops the timer and clears the value, so cooldown() turns false without ever showing 0.
  _changeIpCooldownTimer = scheduler().periodic(std::chrono::seconds(1), [this, alive] {
    if (!alive) return;
    const int64_t v = _changeIpCooldownSeconds.value_or(0);
    if (v <= 1) {
      _changeIpCooldownTimer.cancel();
      page_.operationChanged([&] { _changeIpCooldownSeconds.reset(); });
      return;
    }
    page_.operationChanged([&] { _changeIpCooldownSeconds = v - 1; });
  });
}

// An empty handler disables the button during a cooldown. During a change the handler stays set
// and busy shows the ring; a press then returns early in _confirmAndChangeIp.
Widget ServerChangeIp::changeIpButton(bool blocked) {
  return ServerOperationButton(
      {.key = "change-ip-button",
       .text = tr("change_ip_button"),
       .onPressed = cooldown() ? std::function<void()>() : std::function<void()>([this, blocked] {
         spawn(_confirmAndChangeIp(blocked), "change ip");
       }),
       .icon = kChangeIpIcon,
       .busy = _changingIp,
       .loadingKey = "change-ip-loading"});
}

// Meant to be shown only while cooldown() holds: with no seconds set it falls back to the "too
// soon" text, even when no cooldown is running.
Widget ServerChangeIp::cooldownLine() const {
  const std::string text = _changeIpCooldownSeconds
                               ? tr("change_ip_cooldown_countdown",
                                    {{"time", formatChangeIpCountdown(*_changeIpCooldownSeconds)}})
                               : tr("change_ip_too_soon");
  return Text(text, {.key = Key("change-ip-cooldown"),
                     .style = {.size = 14, .color = brand::muted, .height = 1.35},
                     .align = TextAlign::center});
}

// This step has no busy state to pass on, so its action is emptied during a running change as well
// as during a cooldown.
SplitExitStep ServerChangeIp::splitExitStep(bool blocked) {
  const bool idle = !cooldown() && !_changingIp;
  return {.title = tr("split_exit_step_ip_title"),
          .text = tr("split_exit_step_ip_text"),
          .buttonLabel = tr("split_exit_step_ip_button"),
          .action = idle ? std::function<void()>([this, blocked] {
            spawn(_confirmAndChangeIp(blocked), "change ip");
          })
                         : std::function<void()>(),
          .key = Key("split-exit-change-ip")};
}

// The caller's handler is passed on as it is, so an address change or its cooldown doesn't disable
// this button.
Widget ChangeLocationButton(std::function<void()> onPressed) {
  return ServerOperationButton({.key = "change-location-button",
                                .text = tr("change_location"),
                                .onPressed = std::move(onPressed),
                                .icon = kLocationIcon});
}

SplitExitStep changeLocationSplitExitStep(std::function<void()> onPressed) {
  return {.title = tr("split_exit_step_location_title"),
          .text = tr("split_exit_step_location_text"),
          .buttonLabel = tr("split_exit_step_location_button"),
          .action = std::move(onPressed),
          .key = Key("split-exit-change-location")};
}

}  // namespace quelvo

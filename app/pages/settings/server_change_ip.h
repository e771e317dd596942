#pragma once
// The change of a server's IP address on its settings page, and the gate it shares with the change
// of location: confirmed, sent, and on success the reconfiguration clock starts, the services are
// refreshed and the page closes with true. A refusal as too soon counts down once a second (or,
// without a known end, lasts as long as the page).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "pages/settings/server_operation_seams.h"
#include "widgets/element.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {

inline constexpr auto kChangeIpClosePause = std::chrono::milliseconds(400);

// Whether the user may move the service / change its address (the page shows the buttons then).
bool canChangeServiceLocation(const ActiveService& service);
bool canChangeServiceIp(const ActiveService& service);

class ServerChangeIp {
 public:
  // `operationError` is the page's error line, shared with the reinstall.
  ServerChangeIp(ServerOperationPage& page, std::optional<std::string>& operationError)
      : page_(page), operationError_(operationError) {}

  bool _isServiceReady() const;
  bool _canChangeLocation() const { return canChangeServiceLocation(*page_.operationService()); }
  bool _canChangeIp() const { return canChangeServiceIp(*page_.operationService()); }
  bool changing() const { return _changingIp; }
  bool cooldown() const { return _changeIpCooldownSeconds.has_value() || _changeIpCooldownOpen; }
  const std::optional<int64_t>& cooldownSeconds() const { return _changeIpCooldownSeconds; }

  // `blocked`: the page was opened to replace a blocked address (its dialog texts say so).
  Task<void> _confirmAndChangeIp(bool blocked);
  void _startChangeIpCooldown(std::optional<int64_t> seconds);
  void dispose() { _changeIpCooldownTimer.cancel(); }

  // The button (a loading ring while a change runs) and the cooldown line.
  Widget changeIpButton(bool blocked);
  Widget cooldownLine() const;
  // The split exit panel's change-IP step.
  SplitExitStep splitExitStep(bool blocked);

 private:
  Task<bool> _showChangeIpDialog(bool blocked);

  ServerOperationPage& page_;
  std::optional<std::string>& operationError_;
  bool _changingIp = false;
  std::optional<int64_t> _changeIpCooldownSeconds;
  bool _changeIpCooldownOpen = false;
  ScopedTimer _changeIpCooldownTimer;
};

// The change-location button and the split exit panel's change-location step.
Widget ChangeLocationButton(std::function<void()> onPressed);
SplitExitStep changeLocationSplitExitStep(std::function<void()> onPressed);

}  // namespace quelvo

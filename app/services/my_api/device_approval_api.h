#pragma once
// The approving side of device links: a signed-in device looks up who asks to sign in by the
// code the other device shows, and approves or denies it, optionally with the number it shows.
// The calls go through the share request path (bearer, one refresh after a 401).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/device_link_info.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/user_text.h"

namespace quelvo {

enum class LoginMatchOutcome { approved, mismatch, failed };

struct LoginMatchResult {
  LoginMatchOutcome outcome = LoginMatchOutcome::failed;
  std::optional<UserText> message;  // only for failed
};

class DeviceApprovalApi {
 public:
  // GET "/device-link/info?code=<the normalised code>".
  static Task<DataOrFailure<DeviceLinkInfo>> deviceLinkInfo(std::string code);
  // POST "/device-link/approve" with "deny" as a JSON boolean.
  static Task<DataOrFailure<Nothing>> approveDeviceLink(std::string code, bool deny);
  // The same POST with the number the user picked; a wrong pick is the outcome mismatch.
  static Task<LoginMatchResult> approveLoginMatch(std::string code, std::string match);
  // GET "/login-approval/pending": the approval codes waiting for this device.
  static Task<DataOrFailure<std::vector<std::string>>> loginApprovalPending();
  static std::vector<std::string> _pendingCodes(const nlohmann::json& body);

  // The text of a refused device-link request: the backend's codes first, then the status.
  static std::optional<UserText> _deviceLinkStatusMessage(
      int status, const std::optional<nlohmann::json>& body);
  // Trimmed and upper-cased.
  static std::string _deviceLinkCode(const std::string& code);
};

}  // namespace quelvo

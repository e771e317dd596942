#pragma once
// The requesting device's side of signing in through another device: start a login approval (by
// e-mail) or a device link (QR code and short code), then poll until the link is approved, denied
// or expired. Every call runs under the page's sign-in attempt, so a reply that arrives after the
// user left, restarted or signed in otherwise is dropped. No call throws.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/device_link_start.h"
#include "services/my_api/my_api.h"

namespace quelvo {

using PushTokenProvider = std::function<Task<std::optional<std::string>>()>;

class LinkSignInApi {
 public:
  // POST "/login-approval/start": nothing when it failed or the attempt went stale.
  static Task<std::optional<DeviceLinkStart>> startLoginApproval(AuthenticationAttemptPtr attempt,
                                                                 std::string deviceName,
                                                                 std::string email,
                                                                 std::string deviceSecret);
  // Keys in wire order; "push_token" only when one is given that is not blank.
  static nlohmann::ordered_json loginApprovalStartBody(const std::string& deviceName,
                                                       const std::string& email,
                                                       const std::optional<std::string>& pushToken,
                                                       const std::string& deviceSecret);
  static std::optional<DeviceLinkStart> parseLoginApprovalStart(const nlohmann::json& reply);

  // POST "/device-link/start": a link with its QR address, or nothing.
  static Task<std::optional<DeviceLinkStart>> startDeviceLink(AuthenticationAttemptPtr attempt,
                                                              std::string deviceName,
                                                              std::string deviceSecret);
  static std::optional<DeviceLinkStart> _parseDeviceLinkStart(const nlohmann::json& reply);

  // POST "/device-link/poll": "approved" (the session adopted and the attempt completed),
  // "pending", "denied", "expired", another status the backend sent, or "error".
  static Task<std::string> pollDeviceLink(AuthenticationAttemptPtr attempt, std::string linkId,
                                          std::string deviceSecret);

  // The current push token; this desktop has none.
  static PushTokenProvider& loginApprovalPushToken();
  static Task<std::optional<std::string>> _noPushToken();
};

}  // namespace quelvo

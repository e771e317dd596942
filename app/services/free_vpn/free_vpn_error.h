#pragma once
// Everything that can go wrong with the free tariff, whether the backend or the client found it:
// a reason code, the server's message and an optional wait the backend asks for. Known reasons
// always show their local text; any other shows the server's message or a server text.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "models/free_vpn_capabilities.h"
#include "services/my_api/user_text.h"

namespace quelvo {

struct FreeVpnError {
  std::string reason;
  std::string message;
  std::optional<int64_t> retryAfterS;

  // The 17 reasons whose text is always the local translation.
  static bool isKnownReason(std::string_view reason);
  // "free_session_active" reads as "free_session_other_device"; every other code stays.
  static std::string canonical(std::string code);
  // A nested "error" object with a text "code", else "error_code" (or "code" when that is
  // absent or null); none when the body is no object or names no code.
  static std::optional<FreeVpnError> fromBody(const nlohmann::json& body);

  // The user text: the local text of a known reason, else the trimmed message, else the server
  // text for the reason in the interface language, else the general unavailable text.
  UserText describe(const FreeVpnCapabilities* capabilities = nullptr) const;
  // The user text of the capabilities' blocked reason (capabilities may be none).
  static UserText describeBlocked(const FreeVpnCapabilities* capabilities);

  bool needsSignIn() const { return reason == "free_sign_in_required"; }
  bool otherDevice() const { return reason == "free_session_other_device"; }
  bool suggestsUpgrade() const;
  bool periodExpired() const { return reason == "free_period_expired"; }
  bool noSeats() const { return reason == "free_no_seats"; }
  bool notificationsRequired() const { return reason == "free_notifications_required"; }

  std::string toString() const { return "FreeVpnError(" + reason + ")"; }
  bool operator==(const FreeVpnError&) const = default;
};

}  // namespace quelvo

#pragma once
// The assistant's records as the backend sends them: a message, a proposed action with the rules
// that decide which actions this client accepts, the failure of an assistant request, the
// checkout facts sent with a message, and the small readers of action parameters.
#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/vpn_protocol_type.h"

namespace quelvo {

inline constexpr std::string_view kOskelInvalidRole = "Invalid Oskel role";
inline constexpr std::string_view kOskelInvalidResponse = "Invalid Oskel response";
inline constexpr std::string_view kOskelUnsupportedAction = "Unsupported Oskel action";

// A record that breaks a format rule: only the action it belongs to is left out (and for a
// message, the message). The controller's own format failures carry a translation key
// ("oskel_sign_in", "oskel_unavailable").
class OskelFormatError : public std::runtime_error {
 public:
  explicit OskelFormatError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

// A wrongly typed "parameters", "result" or "actions": the whole message fails.
class OskelTypeError : public std::runtime_error {
 public:
  explicit OskelTypeError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr std::array<std::string_view, 10> kOskelActionKinds = {
    "app_open_screen",   "app_vpn_connect", "app_vpn_disconnect",   "app_set_protocol",
    "order_create",      "order_renew",     "service_change_label", "service_change_location",
    "service_reinstall", "routes_configure"};
inline constexpr std::array<std::string_view, 6> kOskelActionStatuses = {
    "pending", "processing", "completed", "cancelled", "failed", "expired"};
inline constexpr std::array<std::string_view, 11> kOskelScreens = {
    "home",          "services",       "catalog",          "transactions",
    "account",       "support",        "split_tunneling",  "language",
    "best_location", "location_split", "restore_purchases"};

// The four kinds the client carries out itself.
bool isOskelLocalKind(std::string_view kind);

using OskelTime = std::chrono::system_clock::time_point;

struct OskelAction {
  std::string id;
  std::string kind;
  std::string title;
  std::string description;
  std::string status;
  bool requiresConfirmation = false;
  nlohmann::json parameters = nlohmann::json::object();
  nlohmann::json result = nlohmann::json::object();
  OskelTime expiresAt;

  // Throws OskelFormatError (the action is left out) or OskelTypeError (the message fails).
  static OskelAction fromJson(const nlohmann::json& json);
  // "pending" and not expired at `now` (the scheduler's wall clock when not given).
  bool isPending() const;
  bool isPending(OskelTime now) const;
  // The action with another status (local views).
  OskelAction withStatus(std::string status) const;
};

struct OskelMessage {
  std::string id;
  std::string role;  // "user" or "assistant"
  std::string text;
  std::vector<OskelAction> actions;

  // Throws OskelFormatError or OskelTypeError; actions with a format failure are left out.
  static OskelMessage fromJson(const nlohmann::json& json);
};

// The failure of an assistant request, thrown by the transport.
class OskelRequestFailure : public std::runtime_error {
 public:
  OskelRequestFailure(std::optional<int> statusCode, std::optional<std::string> errorCode,
                      bool retryable);

  static OskelRequestFailure fromResponse(std::optional<int> status, const nlohmann::json* body);
  // No reply: the connection failed before anything came back.
  static OskelRequestFailure retryableFailure();

  std::string messageKey() const;
  bool rejectedBeforeExecution() const;

  std::optional<int> statusCode;
  std::optional<std::string> errorCode;
  bool retryable = false;
};

struct OskelCheckoutContext {
  std::string installChannel = "none";
  bool inAppCheckout = false;
  bool allowsPayment = true;
  bool resolved = false;

  static OskelCheckoutContext resolve(bool resolved, std::string installChannel,
                                      bool inAppCheckout);
  nlohmann::ordered_json requestFields() const;
};

enum class OskelProtocolFailure { unknownProtocol, noService, unavailable, failed };
// "OskelProtocolFailure.<member>".
std::string toString(OskelProtocolFailure failure);

// A random UUID version 4 from the secure random source.
std::string oskelRequestId();
// A parameter as text: a text as it stands, another value (a number) as its JSON; none when
// absent or null.
std::optional<std::string> oskelParameterText(const nlohmann::json& parameters, const char* name);
// A backend wire name first, then the exact member name ("vlessXhttp").
std::optional<VPNProtocolType> oskelProtocolParameter(const nlohmann::json& value);
std::optional<std::string> oskelPaymentMethod(const nlohmann::json& value);
// An https link with a host and no user information.
std::optional<std::string> oskelPaymentUri(const nlohmann::json& value);
// A URI query component: unreserved bytes kept, a blank as "+", the rest percent-encoded.
std::string oskelQueryComponent(std::string_view text);
// The report without its "exit:" and "api:" lines.
std::string oskelConnectionReport(std::string_view report);

}  // namespace quelvo

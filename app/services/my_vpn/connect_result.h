#pragma once
// The outcome of one engine start. A failed start carries its reason here, never as an exception.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace quelvo {

enum class ConnectResultReason {
  success,
  invalidConfig,
  platformRejected,
  timeout,
  superseded,
  unknown
};

// The outcome of one native start as connection diagnostics sees it.
enum class VpnBridgeOutcome { started, timedOut, errored };

// Machine prefixes that travel at the start of a message and become translation keys on display.
inline constexpr const char* kLinuxDaemonNotRunning = "LINUX_DAEMON_NOT_RUNNING";
inline constexpr const char* kLinuxDaemonAccessDenied = "LINUX_DAEMON_ACCESS_DENIED";
inline constexpr const char* kLinuxDaemonSessionRequired = "LINUX_DAEMON_SESSION_REQUIRED";
// The daemon took the request and did not answer within its limit: it, not the network, failed.
inline constexpr const char* kLinuxDaemonNotAnswering = "LINUX_DAEMON_NOT_ANSWERING";

class ConnectResult {
 public:
  explicit ConnectResult(ConnectResultReason reason,
                         std::optional<std::string> message = std::nullopt)
      : reason_(reason), message_(std::move(message)) {}

  static ConnectResult success() { return ConnectResult(ConnectResultReason::success); }
  static ConnectResult superseded() { return ConnectResult(ConnectResultReason::superseded); }
  static ConnectResult emptyConfig();
  static ConnectResult sessionRequired();
  static ConnectResult noPortCandidate();

  ConnectResultReason reason() const { return reason_; }
  const std::optional<std::string>& message() const { return message_; }
  bool isSuccess() const { return reason_ == ConnectResultReason::success; }

  bool operator==(const ConnectResult&) const = default;
  std::size_t hash() const;
  // "ConnectResult(" + reason + (": " + message) + ")".
  std::string toString() const;

 private:
  ConnectResultReason reason_;
  std::optional<std::string> message_;
};

// "ConnectResultReason." + the member name, and the bare member name.
std::string toString(ConnectResultReason reason);
std::string reasonName(ConnectResultReason reason);
std::string toString(VpnBridgeOutcome outcome);
VpnBridgeOutcome bridgeOutcomeOf(ConnectResultReason reason);

}  // namespace quelvo

template <>
struct std::hash<quelvo::ConnectResult> {
  std::size_t operator()(const quelvo::ConnectResult& r) const { return r.hash(); }
};

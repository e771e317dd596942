#pragma once
// The application's only writer of the daemon control socket: one connection per call, one request
// line, one reply. Every call completes with a DaemonReply and never throws.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_vpn/daemon_reply.h"
#include "services/my_vpn/linux_app_routes.h"

namespace quelvo {

inline constexpr const char* kDaemonSocketEnv = "QUELVOVPN_SOCKET";
inline constexpr const char* kDefaultDaemonSocketPath = "/run/quelvovpn/control.sock";

constexpr auto kDaemonConnectLimit = std::chrono::seconds(3);
constexpr auto kDaemonCallTimeout = std::chrono::seconds(10);
constexpr auto kDaemonConnectMethodTimeout = std::chrono::seconds(60);
constexpr auto kDaemonDisconnectTimeout = std::chrono::seconds(30);
// A peer that never ends its line cannot make the client buffer more than this.
constexpr std::size_t kDaemonReplyLineCap = 1024 * 1024;

// The time-out of a method's exchange when the caller gives none (10 s unless the method has its
// own).
Duration daemonMethodTimeout(std::string_view method);
// Methods whose request carries a secret (tokens, profile keys, envelopes): their peer is checked.
bool daemonMethodCarriesSecret(std::string_view method);

struct DaemonConnectRequest {
  AppRoutes appRoutes;  // in the order the daemon receives them, before the platform filter
  std::optional<nlohmann::ordered_json> blockNoticeConfiguration;
  int64_t companyActivityVersion = 0;
  std::string configText;
  std::optional<bool> killSwitch;  // true, or none when off
  std::string protocol;            // wire name
  std::optional<std::string> serviceId;
};

class DaemonClient {
 public:
  // "QUELVOVPN_SOCKET" trimmed when not blank, else the default path; read at every call.
  static std::string socketPath();

  // The general call. Without a time-out the method's own applies (10 s for most).
  static Task<DaemonReply> call(std::string method,
                                std::optional<nlohmann::ordered_json> params = std::nullopt,
                                std::optional<Duration> timeout = std::nullopt);

  static Task<DaemonReply> connect(const DaemonConnectRequest& request);
  // `source` is a daemon wire name of DisconnectSource.
  static Task<DaemonReply> disconnect(std::string source);
  static Task<DaemonReply> status();
  static Task<DaemonReply> version();
  static Task<DaemonReply> protocolsList();

  // The request line: "id", "method", then "params" when given; ends in "\n".
  static std::string requestLine(std::string_view method,
                                 const std::optional<nlohmann::ordered_json>& params);
  // The parameters of "connect", keys in the order the daemon documents.
  static nlohmann::ordered_json connectParams(const DaemonConnectRequest& request);
};

}  // namespace quelvo

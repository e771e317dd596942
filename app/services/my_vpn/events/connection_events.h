#pragma once
// The telemetry of a tunnel's life: start attempts and outcomes, the connected session and its
// end, stuck connects, self-reconnects, protocol switches and the application's own errors. Static
// operations over process-wide state; callers never wait for delivery and never see an error.
// Every free text is scrubbed or capped before it leaves the device.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/events/connection_check_result.h"
#include "services/my_vpn/vpn_neighbours.h"

namespace quelvo {

inline constexpr auto kEventsNetworkLimit = std::chrono::seconds(2);
inline constexpr auto kEventsJournalLimit = std::chrono::seconds(3);
inline constexpr auto kEventsQualityLimit = std::chrono::milliseconds(3500);
inline constexpr auto kReconnectingEventGap = std::chrono::seconds(120);
inline constexpr auto kRestartJournalWindow = std::chrono::seconds(300);
inline constexpr size_t kEventDetailChars = 160;
inline constexpr size_t kAppErrorTextChars = 1000;
inline constexpr size_t kAppErrorWhereChars = 120;
inline constexpr size_t kAppErrorStackChars = 4000;
inline constexpr size_t kAppErrorStackLines = 20;
inline constexpr size_t kJournalExcerptChars = 3000;
inline constexpr size_t kJournalLineChars = 400;
inline constexpr size_t kJournalTailLines = 30;

using JournalReader = std::function<Task<std::vector<std::string>>()>;

class ConnectionEvents {
 public:
  // Off in test mode unless a test turns it on: then nothing is recorded and nothing is read.
  static inline TestModeSwitch enabled;

  // One start attempt of the connect road, reported once with its outcome.
  static Task<void> connectAttempt(AccountRequestScope scope, std::string attemptId,
                                   std::optional<std::string> owner,
                                   std::optional<std::string> detail,
                                   std::function<bool()> isCurrent,
                                   std::function<bool()> stillLatest, int64_t port,
                                   std::string protocol, ConnectResultReason reason,
                                   std::optional<std::string> serviceId, WallTime startedAt,
                                   bool success);
  // The tunnel went down. With an open session, the session's service and protocol win.
  static Task<void> disconnected(std::string protocol, std::optional<std::string> serviceId,
                                 DisconnectSource source, bool split);
  static Task<void> connectStuck(std::string protocol, std::optional<int64_t> reconnectingSec,
                                 bool retried, std::optional<std::string> serviceId,
                                 int64_t waitedSec);
  // action: "reconnect", "gave_up" or "switch_kestrix".
  static Task<void> tunnelNoTraffic(std::string action, std::string protocol,
                                    std::optional<std::string> serviceId,
                                    std::optional<int64_t> nextRetrySec = std::nullopt,
                                    std::optional<std::string> trigger = std::nullopt);
  static Task<void> tunnelReconnecting(std::string protocol, std::optional<std::string> serviceId);
  static Task<void> tunnelRestored(std::string protocol, std::optional<std::string> serviceId);
  // by: the asking check's tag; deviceOffline: "no_internet", "no_address" or "online".
  static Task<void> tunnelSparedOffline(std::string by, std::string deviceOffline,
                                        std::string protocol, std::optional<std::string> serviceId);
  static Task<void> protocolSwitched(std::string by, std::string from,
                                     std::optional<std::string> serviceId, std::string to);
  static Task<void> kestrixKeyRotated(std::optional<std::string> serviceId);
  // Whether the premium journal of the last 300 s shows the carrier given up after it was last
  // ready.
  static Task<bool> kestrixRestartRequested();
  static Task<void> tunnelNetworkCheck(VpnEventProps props);
  // The exit address only when the tunnel passed, nothing leaked and other traffic is tunnelled.
  static Task<void> connectionCheckCompleted(ConnectionCheckResult result,
                                             std::optional<std::string> network);
  static Task<void> splitConnectFailed(std::optional<std::string> detail, std::string reason,
                                       int64_t rules);
  static Task<void> appError(std::string error, std::string where, std::string code = "unknown",
                             std::optional<std::string> stack = std::nullopt);
  // Once per process: uncaught exceptions (the toolkit's and the platform's) report appError.
  static void installErrorHooks();

  // E-mail addresses, bearer values, named secrets and key-like runs of 24 or more replaced.
  static std::string scrub(std::string_view text);
  // Trimmed, then cut to n characters (never inside a UTF-8 sequence).
  static std::optional<std::string> _cap(const std::optional<std::string>& text, size_t n);

  static std::string journalExcerpt(const std::vector<std::string>& lines,
                                    std::optional<WallTime> since,
                                    size_t limit = kJournalExcerptChars);
  static std::optional<std::string> stopReason(const std::vector<std::string>& lines);
  static std::optional<std::string> carrierCause(const std::vector<std::string>& lines,
                                                 std::optional<WallTime> since);
  // A journal line's local time stamp, dated in the year that keeps it at most a day ahead.
  static std::optional<WallTime> _lineTime(std::string_view line, WallTime now);

  // Read by the speed-test scheduler: whether a live tunnel of a service is up.
  static bool sessionOpen();
  static const std::optional<std::string>& sessionServiceId();

  // The premium engine's journal (its diagnostics list by default).
  static void setJournalReader(JournalReader reader);

  // Tests: a fresh process (session, markers, errors seen, hooks, journal reader).
  static void resetForTest();

  // The one path to the telemetry pipeline.
  static Task<void> _send(std::string name, VpnEventProps props,
                          std::optional<std::string> owner = std::nullopt,
                          std::function<bool()> isCurrent = nullptr);
};

}  // namespace quelvo

#pragma once
// A server restart as the backend reports it: the start reply's outcome and the status of a
// running restart, read from a reply or an HTTP error alike. Also the cooldown rules shared with
// the change of IP address: the seconds a refusal asks to wait and their countdown text.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quelvo {

struct RestartStatus {
  std::string state;  // "in_progress", "done", "failed"; anything else: keep waiting
  std::optional<std::string> phase;
  std::optional<int64_t> elapsedSeconds;
  std::optional<std::string> errorCode;
  std::optional<int64_t> retryAfterSeconds;

  bool isInProgress() const { return state == "in_progress"; }
  static RestartStatus fromJson(const nlohmann::json& data);
};

enum class RestartStartOutcome {
  accepted,
  alreadyRunning,
  notReady,
  otherOperation,
  restartFailed,
  tooSoon,
  unavailable,
  unreachable,
};

struct RestartStartResult {
  RestartStartOutcome outcome = RestartStartOutcome::unavailable;
  std::optional<int64_t> retryAfterSeconds;  // only for tooSoon

  static RestartStartResult of(RestartStartOutcome outcome) { return {outcome, std::nullopt}; }
  bool operator==(const RestartStartResult&) const = default;
};

// A whole number: none for null or a boolean; numbers floored; other values read as trimmed text.
std::optional<int64_t> restartIntOrNull(const nlohmann::json& value);

// `body` is the decoded reply (any JSON); `retryAfterHeader` the "retry-after" value, if any.
RestartStartResult parseRestartStartResponse(int status, const nlohmann::json& body,
                                             const std::optional<std::string>& retryAfterHeader);
// A 200 success envelope whose "data" is an object; else none.
std::optional<RestartStatus> parseRestartStatusResponse(int status, const nlohmann::json& body);

// The body's "retry_after_seconds", else the header, as positive whole seconds; else none.
std::optional<int64_t> parseRetryAfterSeconds(const nlohmann::json* body,
                                              const std::optional<std::string>& header);
// "01:15" below an hour, "1:02:05" from one on; negative counts as 0.
std::string formatChangeIpCountdown(int64_t seconds);

}  // namespace quelvo

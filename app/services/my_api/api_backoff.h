#pragma once
// One process-wide backoff for periodic work when the backend cannot be reached at all: every
// transport failure of an API request (outside a running backoff) escalates it along
// 30, 60, 120, 300, 600 s with 20 % jitter; any answer of the server clears it; a network change,
// a wake-up or a resume resets it and tells listeners. User actions never wait for it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"

namespace quelvo {

class HttpClientError;

inline constexpr std::chrono::seconds kApiBackoffDelays[] = {
    std::chrono::seconds(30),  std::chrono::seconds(60),  std::chrono::seconds(120),
    std::chrono::seconds(300), std::chrono::seconds(600),
};
inline constexpr double kApiBackoffJitter = 0.2;

class ApiBackoff {
 public:
  // Uniform in [0, 1).
  using Random = std::function<double()>;

  static ApiBackoff& instance();
  // Tests: a fresh instance, optionally with a given random source.
  static void resetInstanceForTest(Random random = {});

  explicit ApiBackoff(Random random = {});

  // False while a backoff runs.
  bool allow() const;
  // Called once for every finished API request: its error, or none on success.
  void observe(const HttpClientError* error);
  // Clears the backoff ("network_change", "wake", "resume"); notifies only when it was set.
  void reset(std::string_view reason);

  int step() const { return _step; }
  std::optional<int64_t> deadlineMs() const { return _deadline; }
  int64_t _monotonicMs() const;
  // Raised by one on every effective reset.
  const ValueNotifier<int64_t>& changes() const { return changes_; }

  // A short code for an error without a response ("timeout", "tls", "dns", "socket", ...).
  static std::optional<std::string> networkErrorCode(const HttpClientError& error);
  static std::optional<std::string> errnoClass(int code);

 private:
  int _step = 0;
  std::optional<int64_t> _deadline;
  Random _random;
  mutable std::optional<MonoTime> _clockStart;
  ValueNotifier<int64_t> changes_{0};
};

}  // namespace quelvo

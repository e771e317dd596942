#pragma once
// The trial's small network probes over HTTP: one HEAD (does the address answer below 500) and
// one timed download (megabits per second). Each uses a client of its own, closed with force
// when the probe ends, so no connection is shared between checks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class HttpClientError;

struct NopayHeadOutcome {
  bool ok = false;
  int64_t ms = 0;
  std::optional<std::string> err;  // none when ok
  bool operator==(const NopayHeadOutcome&) const = default;
};

// What the checks need of a probe, so their tests can script outcomes.
class NopayHeadProbe {
 public:
  virtual ~NopayHeadProbe() = default;
  // Never fails.
  virtual Task<NopayHeadOutcome> head(std::string url, Duration timeout) = 0;
  // Whole megabits per second, or none; never fails.
  virtual Task<std::optional<int64_t>> speed(std::string url, Duration timeout) = 0;
};

class HttpNopayHeadProbe : public NopayHeadProbe {
 public:
  // Reads elapsed time; by default the scheduler's monotonic clock.
  using Elapsed = std::function<std::chrono::microseconds()>;
  explicit HttpNopayHeadProbe(Elapsed elapsed = {});

  Task<NopayHeadOutcome> head(std::string url, Duration timeout) override;
  Task<std::optional<int64_t>> speed(std::string url, Duration timeout) override;
  // "timeout", "tls", "dns", "refused", "reset" or "other".
  static std::string errorCode(const HttpClientError& error);
  // bytes × 8 / seconds / 10^6, halves away from zero; none without bytes or time, or past 64 bits.
  static std::optional<int64_t> mbps(int64_t bytes, std::chrono::microseconds elapsed);

 private:
  Elapsed elapsed_;
};

}  // namespace quelvo

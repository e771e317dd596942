#pragma once
// Whether an offered trial server greets like an SSH server, before any tunnel exists: a TCP
// connection to its port and the first bytes it sends; when that fails, a race of fixed fallback
// ports. Targets come from the backend, so addresses of this machine are never connected to.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/models/pick_plan.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class NopayClock;

struct ProbeTarget {
  std::string cid;
  std::string kind;  // "single" or "entry"
  std::string label;
  std::string host;
  int64_t port = 22;
  std::string region;
  bool operator==(const ProbeTarget&) const = default;
};

struct ProbeResult {
  std::string cid;
  bool ok = false;
  int64_t ms = 0;
  int64_t tries = 0;
  std::optional<std::string> errorCode;  // the last attempt's, on failure
  int64_t port = 22;                     // the port that answered; 22 on failure
  bool operator==(const ProbeResult&) const = default;
};

class SshBannerProbeRunner {
 public:
  static constexpr int64_t kFallbackPorts[] = {2083, 2087, 2096, 8880, 24443, 44443};

  // The clock must outlive the runner and every probe it runs. Loopback targets are refused
  // unless the trial's configuration allows them.
  explicit SshBannerProbeRunner(const NopayClock& clock);
  SshBannerProbeRunner(const NopayClock& clock, bool allowLocalTargets);

  // All at once; each result to `onResult` as it is known; the answer in the targets' order.
  Task<std::vector<ProbeResult>> probeAll(std::vector<ProbeTarget> targets, NopayProbeSpec spec,
                                          std::function<void(const ProbeResult&)> onResult) const;
  Task<ProbeResult> probeOne(ProbeTarget target, NopayProbeSpec spec) const;
  // The first fallback port that shows a banner.
  Task<std::optional<int64_t>> _raceFallbackPorts(ProbeTarget target, Duration timeout) const;
  // None on success, else "timeout", "refused", "no_route", "dns" or "tcp_no_banner".
  Task<std::optional<std::string>> _once(ProbeTarget target, Duration timeout) const;
  static std::string _socketCode(const GError* error);
  // The ports a failed attempt races, in order (tests point them at their own servers).
  std::vector<int64_t> fallbackPorts{std::begin(kFallbackPorts), std::end(kFallbackPorts)};
  // Loopback, link-local, unspecified or one of this machine's own addresses.
  static bool _isLocalAddress(GInetAddress* address);

 private:
  int64_t msSince(std::chrono::microseconds start) const;

  const NopayClock& clock_;
  bool allowLocalTargets_;
};

}  // namespace quelvo

#pragma once
// Backend requests that failed on a host name lookup become "dns_failure" events: at most one per
// 300 s, each carrying how many lookups failed since the one before.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "services/my_api/http/http_error.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

constexpr auto kDnsFailureQuiet = std::chrono::seconds(300);

class DnsFailureReporter {
 public:
  static inline TestModeSwitch enabled;

  // The request diagnostics' hook: a finished request's error (or none) or a failed attempt.
  static void observe(const HttpClientError* error, const std::string& failover,
                      const std::string& origin);
  static void report(const std::string& failover, const std::string& origin,
                     const std::string& rcode);
  static bool isHostLookup(const ErrorCause& cause);
  static std::string rcode(const ErrorCause& cause);

  // Puts observe into the request diagnostics.
  static void install();
  // Where events go (the telemetry pipeline's any-queue recorder by default).
  static std::function<void(std::string name, TelemetryProps props)>& recorder();
  static void resetForTest();
};

}  // namespace quelvo

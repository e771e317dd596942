#pragma once
// What the fixer measures before it asks the backend: traffic through the tunnel, the direct
// internet and the backend with the tunnel stopped, the device's link and the round trip to a few
// of the service's locations. Also home's traffic probe and the local bypass proxy, which this
// desktop has no engine for.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/best_location/location_probe.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/record_json.h"
#include "services/connection_check/connection_probes.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

inline constexpr auto kAutofixTrafficProbeLimit = std::chrono::seconds(12);
inline constexpr auto kAutofixBypassProbeLimit = std::chrono::seconds(6);
inline constexpr auto kAutofixReachLimit = std::chrono::seconds(12);
inline constexpr auto kAutofixCatalogueLimit = std::chrono::seconds(6);
inline constexpr auto kAutofixReachProbeTimeout = std::chrono::seconds(3);
inline constexpr auto kAutofixFallbackLimit = std::chrono::seconds(4);
inline constexpr auto kAutofixProxyStartLimit = std::chrono::seconds(5);
inline constexpr auto kAutofixProxyStopLimit = std::chrono::seconds(3);
inline constexpr size_t kAutofixHomeCandidates = 2;
inline constexpr size_t kAutofixForeignCandidates = 4;

struct AutofixReachProbe {
  std::string region;
  bool ok = false;
  int64_t rttMs = 0;

  // "rtt_ms" only above 0.
  RecordJson toJson() const;
  // "region:rtt", or "region:x" without an answer.
  std::string text() const;
  bool operator==(const AutofixReachProbe&) const = default;
};

// What the measurement found; `tunnel` is none when the tunnel was not measured.
struct AutofixNetworkFacts {
  bool wasConnected = false;
  std::optional<bool> tunnel;
  bool direct = false;
  bool api = false;
  bool link = false;
  std::vector<AutofixReachProbe> reach;
  bool stuck = false;

  bool noInternet() const;
  // The log form.
  std::string text() const;
};

class AutofixNetworkSuperseded : public std::runtime_error {
 public:
  AutofixNetworkSuperseded() : std::runtime_error("autofix_network_superseded") {}
};

// What AutofixNetwork::measure is given.
struct AutofixMeasureArgs {
  AccountRequestScope accountScope;
  std::function<bool()> isCurrent;
  bool tunnelUp = false;
  bool tunnelConnecting = false;
  // Stops the tunnel for the check; fails when it could not.
  std::function<Task<void>()> disconnect;
  // The device's traffic is held for the check (home's `appInsideHold`).
  std::function<bool()> trafficHeld;
};

// One raced connectivity endpoint and what counts as an answer from it.
struct AutofixFallbackEndpoint {
  std::string url;
  std::function<bool(int status, const std::string& body)> accepts;
};

class AutofixNetwork {
 public:
  static Task<AutofixNetworkFacts> measure(AutofixMeasureArgs args);
  // Does traffic flow now: without probes the API race, the public trace, then the raced
  // fallback; with probes the current API base, then their trace.
  static Task<bool> trafficProbe(std::optional<ConnectionProbes> probes = std::nullopt);
  static Task<std::vector<AutofixReachProbe>> reachProbes(AccountRequestScope scope,
                                                          std::function<bool()> isCurrent);
  // The base the API candidates' race found; none when the race failed.
  static Task<std::optional<std::string>> raceApi();
  // Whether the probes' trace got through; none given or a failure is a no.
  static Task<bool> trace(ConnectionProbes probes);

  // Exactly 204 from the generate-204 endpoints, and 200 with the expected text from the
  // hotspot page: a captive portal's own page is no connectivity.
  static std::vector<AutofixFallbackEndpoint> _defaultFallbackEndpoints();
  static Task<bool> _raceConnectivityFallback(std::vector<AutofixFallbackEndpoint> endpoints);

  // The round-trip prober of the reach probes; tests put a fake in.
  using ProberFactory = std::function<std::unique_ptr<LocationProbe>()>;
  static ProberFactory& proberFactory();
  static void resetForTest();
};

class AutofixBypass {
 public:
  // Facts measured around the tunnel; never on this desktop.
  static Task<std::optional<AutofixNetworkFacts>> probe(Duration limit);
};

class AutofixBypassProxy {
 public:
  // "user:secret@127.0.0.1:port", or none (always none without a native engine).
  static Task<std::optional<std::string>> start();
  static Task<void> stop();
  static std::vector<std::string> allowedHosts();
};

}  // namespace quelvo

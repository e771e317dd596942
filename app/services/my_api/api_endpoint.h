#pragma once
// ApiEndpoint: which API base every request uses, kept across restarts. At start the saved base is
// restored and a selection probes every candidate on "/health" in parallel, adopting the most
// preferred healthy base (a higher-priority base keeps precedence for 250 ms over a faster lower
// one). A request that finds its base unreachable reports it: the base is marked failed for
// 900 s and the other bases race again. One generation counter orders selections, fail-overs and
// adoptions, so a slower run never overwrites a newer decision. Process-wide, static members over
// a replaceable state; all on the one event loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"

typedef struct _GTlsCertificate GTlsCertificate;

namespace quelvo {

class HttpClient;

inline constexpr auto kApiFailedMark = std::chrono::seconds(900);
inline constexpr auto kApiProbeLimit = std::chrono::seconds(5);
inline constexpr const char* kApiEndpointPreference = "api_endpoint_selected";

class ApiEndpoint {
 public:
  static constexpr Duration primaryPreferenceWindow = std::chrono::milliseconds(250);

  // A door-base provider of the trial: a list of bases, or none.
  using DoorProvider = std::function<std::optional<std::vector<std::string>>()>;
  using Probe = std::function<Task<bool>(const std::string& base)>;
  using IsCurrent = std::function<bool()>;

  // ---- lists (recomputed at every use) ----
  static std::string primaryBase();
  static std::vector<std::string> candidates();
  static std::vector<std::string> _emergencyDoors();
  static std::vector<std::string> _allKnownBases();
  static DoorProvider& regularDoorBases();
  static DoorProvider& allDoorBases();
  static DoorProvider& fallbackDoorBases();

  // ---- choice ----
  static Task<void> restore();
  // Without `isCurrent`: the unowned selection (joined while one runs). With it: a fresh
  // selection that adopts and saves only while `isCurrent` answers true.
  static Task<std::string> select(IsCurrent isCurrent = {});
  // The base a request must use now (waits for the first selection).
  static Task<std::string> ready();
  // The base to use after `failedBase` failed, or none when no other base answered.
  static Task<std::optional<std::string>> switchAfterFailure(const std::string& failedBase);

  // ---- URLs ----
  static std::optional<std::string> matchingBase(const std::string& url);
  static std::string originClass(const std::string& url);
  static std::string replaceBase(const std::string& url, const std::string& from,
                                 const std::string& to);

  // ---- probes and races ----
  static Task<bool> _probe(const std::string& base);
  // The "/health" request itself (what _probe runs unless a test replaced it).
  static Task<bool> _healthProbe(const std::string& base);
  static Task<bool> _selectionProbe(const std::string& base);
  // The first index (in priority order) that answered true, with the 250 ms preference window.
  static Task<std::optional<size_t>> _firstAnsweredInPriority(std::vector<Task<bool>> probes,
                                                              std::function<bool(size_t)> allowed);
  static Task<void> _adopt(std::string base, IsCurrent isCurrent = {});
  static bool isAllowed(const std::string& base);

  // ---- reachability ----
  // The host of the first base to answer healthy (candidates, then the other doors), or none.
  static Task<std::optional<std::string>> reachableCandidate();
  static Task<bool> currentEndpointReachable();
  static std::vector<std::string> hosts();
  static std::vector<std::string> allKnownHosts();

  // ---- clients ----
  // Gives the client a new transport: the reconnect-hold adapter around a platform transport
  // whose connections accept the pinned mirror certificates.
  static void configureMirrorHttpClient(HttpClient& client);
  // Re-equips the client and closes its old platform transport (idle connections go, requests in
  // flight finish). Nothing without a transport.
  static void dropPooledConnections(HttpClient& client);
  static bool acceptsMirrorSubdomainCertificate(GTlsCertificate* certificate,
                                                const std::string& host, int port);

  // ---- state ----
  static const std::string& _current();
  static int64_t _generation();
  static bool _selected();
  static const std::optional<std::string>& _restoredBase();

  // Fills MyAPI's endpoint seams.
  static void installHooks();

  // Tests: a fresh state (configuration from EndpointConfig::current()); a replacement probe.
  static void resetForTest();
  static void setProbeForTest(Probe probe);

  struct State;
};

}  // namespace quelvo

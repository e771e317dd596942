#pragma once
// The free tariff's connection: turns the account's saved free route into a connectable service
// bound to the daemon's device key (the daemon holds the private half; the client only relays the
// public one), saves and deletes the route, releases the running session, and runs the free
// connect a page asks for. Process-wide statics over one replaceable state; every note remembers
// the token owner it was made for and is ignored for any other.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/free_vpn_capabilities.h"
#include "services/free_vpn/free_session_id.h"
#include "services/free_vpn/free_vpn_error.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

class VPNConfigurationApplyAttempt;

// How long the capabilities and configuration an allocation read serve the next reader.
inline constexpr auto kFreeSnapshotFreshness = std::chrono::seconds(60);

// Exactly one of the two, or neither: superseded, nothing to report.
struct FreeAllocationResult {
  std::optional<FreeVpnError> error;
  std::optional<ActiveService> service;
};

// "session" (a new one), "refresh" (the running one named) or "busy" (nothing is sent).
struct FreeAllocationDecision {
  std::string action;
  std::optional<std::string> sessionId;
  bool operator==(const FreeAllocationDecision&) const = default;
};

struct FreeSaveResult {
  std::optional<FreeVpnError> error;
  std::optional<FreeDomesticPolicy> policy;  // the backend's, for the same country
};

struct FreeSavedSnapshot {
  FreeVpnCapabilities capabilities;
  nlohmann::json config;
};

struct FreeLastSaved {
  std::vector<int64_t> cityIds;
  std::optional<std::string> revision;
};

// Not connected without an error: superseded or refused, the caller shows nothing.
struct FreeConnectOutcome {
  bool connected = false;
  std::optional<FreeVpnError> error;
  std::optional<std::string> detail;  // the engine's last message when its start returned false
};

struct FreeConnectOptions {
  bool persist = true;
  bool takeover = false;
};

class FreeVpnConnection {
 public:
  using IsCurrent = std::function<bool()>;
  using CityIds = std::vector<int64_t>;
  using SplitRules = std::vector<nlohmann::json>;

  // ---- allocation ----
  static Task<FreeAllocationResult> allocateSavedDetailed(IsCurrent isCurrent);
  // Connects a session allocated just now as it is, inside the attempt: a held connect would
  // allocate another.
  static Task<bool> connectAllocated(ActiveService service,
                                     std::shared_ptr<VPNConfigurationApplyAttempt> attempt);
  static Task<FreeAllocationResult> _allocate(CityIds cityIds, FreeDomesticPolicy policy,
                                              SplitRules splitRules, IsCurrent isCurrent,
                                              bool takeover,
                                              std::optional<int64_t> expectedRateMbps = {});
  static void requestTakeoverOnNextAllocate();
  static void useRouteOnNextAllocate(CityIds cityIds, int64_t exitCityId);
  // Drops an override that no allocation took.
  static void clearRouteOverride();
  static bool _consumeTakeover();
  static std::optional<CityIds> _consumeRouteOverride(const CityIds& savedCityIds);
  static const std::optional<FreeVpnError>& lastError();

  // ---- pure rules ----
  static FreeAllocationDecision allocationDecision(const nlohmann::json& status,
                                                   const CityIds& cityIds,
                                                   const std::string& countryCode,
                                                   const nlohmann::json& splitRules,
                                                   WallTime nowUtc);
  static CityIds resolveAllocatedCityIds(const nlohmann::json& session,
                                         const nlohmann::json& payload, const CityIds& requested);
  static bool validProfile(const nlohmann::json& payload, const std::string& sessionId,
                           const FreeDomesticPolicy& policy, const CityIds& cityIds,
                           std::optional<int64_t> expectedRateMbps);
  static bool validPublicIdentity(const nlohmann::json& data);
  static bool _sameConfiguration(const nlohmann::json& a, const nlohmann::json& b);
  // One or two distinct integers >= 1; none otherwise.
  static std::optional<CityIds> routeOf(const nlohmann::json& value);
  // The service of an allocated session.
  static ActiveService freeService(const std::string& sessionId, const FreeDomesticPolicy& policy,
                                   const std::string& envelopeText);

  // ---- notes ----
  static void _noteAllocatedCities(const nlohmann::json& session, const CityIds& cityIds);
  static void _noteSaved(const nlohmann::json& data, const CityIds& cityIds);
  static std::optional<FreeSavedSnapshot> recentSavedSnapshot();
  static std::optional<FreeLastSaved> takeLastSaved();

  // ---- saved configuration, release and connect ----
  static bool operationInFlight();
  static std::optional<std::string>& pendingBaseRevision();
  static Task<bool> saveConfiguration(CityIds cityIds, FreeDomesticPolicy policy,
                                      SplitRules splitRules, AccountRequestScope scope,
                                      IsCurrent isCurrent);
  static Task<FreeSaveResult> _save(CityIds cityIds, FreeDomesticPolicy policy,
                                    SplitRules splitRules, AccountRequestScope scope,
                                    IsCurrent isCurrent);
  static std::optional<FreeDomesticPolicy> serverDomesticPolicy(const nlohmann::json& data,
                                                                const std::string& countryCode);
  static Task<bool> deleteConfiguration(AccountRequestScope scope, IsCurrent isCurrent);
  static Task<bool> release();
  static Task<FreeConnectOutcome> connectDetailed(CityIds cityIds, FreeDomesticPolicy policy,
                                                  SplitRules splitRules,
                                                  FreeConnectOptions options = {});

  // The engine's allocation seam.
  static void install();
  static void resetForTest();
};

}  // namespace quelvo

#pragma once
// The premium protocol's carrier ports, per service key: the port-22-only flag, the pinned port
// (override) and the fallback pool, kept in memory and in the preferences; the port probe of a
// node; and the two small premium endpoints (features grant, node revision). A service key is the
// service id trimmed; "free:" keys fall back to the shared key "free".
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/kestrix_request.h"
#include "services/my_api/session_types.h"

namespace quelvo {

inline constexpr const char* kKestrixOnly22Pref = "kestrix_port_only22";
inline constexpr const char* kKestrixPoolPref = "kestrix_port_pool";
inline constexpr const char* kKestrixAutoPort = "auto";

inline constexpr auto kKestrixPort22ProbeLimit = std::chrono::milliseconds(900);
inline constexpr auto kKestrixPoolProbeLimit = std::chrono::milliseconds(1200);

inline constexpr auto kKestrixFeaturesSendTimeout = std::chrono::milliseconds(1200);
inline constexpr auto kKestrixFeaturesReceiveTimeout = std::chrono::milliseconds(1200);
inline constexpr auto kKestrixFeaturesDeadline = std::chrono::milliseconds(1500);
inline constexpr size_t kKestrixFeaturesMaxChars = 16'384;

inline constexpr auto kKestrixRevisionSendTimeout = std::chrono::seconds(5);
inline constexpr auto kKestrixRevisionReceiveTimeout = std::chrono::seconds(8);
inline constexpr auto kKestrixRevisionDeadline = std::chrono::seconds(10);

// The node a service's premium traffic runs on, as the backend reports it.
struct KestrixNodeRevision {
  std::optional<std::string> host;
  std::optional<std::string> node;
  int status = 0;  // the HTTP status, or 0 when unknown
  bool operator==(const KestrixNodeRevision&) const = default;
};

struct KestrixNodeRevisionArgs {
  bool fresh = false;
  bool retry = true;
};

// Opens a TCP connection for the port probe; null on failure or cancellation. The caller owns
// the connection it answers.
using KestrixProbeConnector =
    std::function<Task<GSocketConnection*>(std::string host, int port, GCancellable* cancel)>;

class KestrixApi {
 public:
  // 2083, 2087, 2096, 8443, 8880, 24443, 44443.
  static const std::vector<int>& defaultFallbackPorts();
  static std::map<std::string, std::vector<int>>& _kestrixEnabledFallbackPorts();
  // The port for a service key (a service id; free services also share "free").
  static std::optional<std::string> getKestrixPortOverride(const std::string& serviceKey);
  static bool isKestrixOnlyPort22(const std::string& serviceKey);
  // Filled by the port choice operations.
  static std::map<std::string, std::string>& _kestrixPortOverrides();
  static std::map<std::string, bool>& _kestrixOnlyPort22();

  // Empty for a port-22-only key; else the first stored pool along the key's lookup, or the
  // default pool.
  static std::vector<int> getKestrixActiveFallbackPorts(const std::string& serviceKey);
  static bool isKestrixCustomPortDistribution(const std::string& serviceKey);
  // ["22"]; or the override, the pool and "22"; or empty (an explicit "not only 22"); or nothing
  // (the engine's own default).
  static std::optional<std::vector<std::string>> getKestrixCustomCarrierPortsForEngine(
      const std::string& serviceKey);

  // Reads the key's stored choice into memory; never fails.
  static Task<void> loadKestrixPortDistribution(std::string serviceKey);
  // Keeps the valid ports (1..65535, never 22); no port left means port 22 only. Never fails.
  static Task<void> setKestrixPortDistribution(std::string serviceKey, std::vector<int> ports,
                                               bool only22);
  static void setKestrixPortOverride(const std::string& serviceKey,
                                     const std::optional<std::string>& port);
  // Moves the override one step along pool, "auto", "22" and answers the port now in force.
  static std::string rotateKestrixPortOverride(const std::string& serviceKey);

  // Nothing when port 22 answers (or the probe does not apply), else the first pool port that
  // answers, or "auto" when none does.
  static Task<std::optional<std::string>> probeWorkingKestrixPort(std::string nodeAddress,
                                                                  std::string serviceKey);
  static Task<bool> _probeSshBannerOnce(std::string host, int port, Duration limit);
  static bool _isTestOrLocalIp(const std::string& address);
  // Replaces the connector (tests reach loopback listeners through it); empty restores GIO's.
  static void setProbeConnectorForTest(KestrixProbeConnector connector);

  // GET "/services/<id>/kestrix/features": the grant's "data" as compact JSON, or nothing.
  static Task<std::optional<std::string>> kestrixFeatures(std::string serviceId,
                                                          std::string deviceId);
  // GET "/services/<id>/kestrix/revision"; never fails.
  static Task<KestrixNodeRevision> kestrixNodeRevision(std::string serviceId,
                                                       KestrixNodeRevisionArgs args = {});
  // A body (JSON, or text holding JSON) that is an object with "status": "error".
  static bool _isApiError(const nlohmann::json& body);

  // The premium engine's side of the identity operations (kept with the session's seams).
  static KestrixIdentitySeams& identitySeams();
  // Start-up: settles a forget of the always-on profile that an earlier run owed.
  static Task<void> settleKestrixAlwaysOnForgetDebt();

  // ---- the enrolment steps (kestrix_request.cpp) ----
  // "challenge" and "enroll" as owned POSTs: per-action limits and retries, a fresh token first,
  // one refresh rule after a 401, strict reading of the reply, the enrolment's side effects.
  static KestrixEnrolmentHooks& enrolmentHooks();
  // The reply's data or the failure, never an exception.
  static Task<KestrixRequestResult> kestrixRequest(std::string serviceId, std::string action,
                                                   nlohmann::json body,
                                                   int64_t expectedAccountRevision,
                                                   std::function<bool()> isCurrent,
                                                   KestrixAuthorizationPtr authorization = {});
  // Throws the failures kestrixRequest reports.
  static Task<KestrixOwnedWireReply> _kestrixRequestReply(std::string serviceId, std::string action,
                                                          nlohmann::json body,
                                                          KestrixAuthorizationPtr authorization,
                                                          int64_t expectedAccountRevision,
                                                          std::function<bool()> isCurrent);
  static Task<void> _refreshForKestrix(AccountRequestScope scope,
                                       std::function<bool()> stillCurrent,
                                       std::string sentAuthorization);

  static void resetForTest();
};

}  // namespace quelvo

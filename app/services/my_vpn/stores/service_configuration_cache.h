#pragma once
// The full service records the configuration endpoint answered, per account, service version,
// protocol and QR choice, in memory and in "service_configurations_v1.json" in the application
// support directory. A connect within 24 h needs no request; an outage may use an older copy.
//
// Every operation runs under a currency test (the caller's and the cache's own clear generation),
// and every file step runs on one process-wide chain, so that a sign-out or refresh that empties
// the cache is never undone by a write already under way.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"

namespace quelvo {

inline constexpr const char* kServiceConfigurationsFile = "service_configurations_v1.json";
inline constexpr size_t kServiceConfigurationsMaxEntries = 32;
inline constexpr size_t kServiceConfigurationsMaxBytes = 2'097'152;
inline constexpr auto kServiceConfigurationFreshFor = std::chrono::hours(24);

class ServiceConfigurationCache {
 public:
  using Test = std::function<bool()>;
  // An absent test, or one answering none, holds.
  using OptionalTest = std::function<std::optional<bool>()>;

  // The cached record of `service` (its id and configuration version), or null. Only fresh
  // entries count unless `allowStale`. Without the QR code an entry stored with it serves too.
  static Task<ActiveServicePtr> get(std::string owner, ActiveServicePtr service,
                                    std::string protocol, bool includeQr, Test isCurrent,
                                    bool allowStale = false);
  // Stores the full record just received; older versions of the same service for the owner go.
  static Task<void> put(std::string owner, ActiveServicePtr service, std::string protocol,
                        bool includeQr, Test isCurrent);
  // Drops the owner's entries of services no longer listed or at another version.
  static Task<void> reconcile(std::string owner, ActiveServiceList services, Test isCurrent);
  // Drops every entry of the service, whatever its owner; memory changes before the file step.
  static Task<void> invalidate(std::string serviceId, Test isCurrent);
  // Empties the cache; memory changes before the file step.
  static Task<void> clear(OptionalTest isCurrent = {});

  // The entry key: compact JSON of [owner, service id, version, protocol, includeQr].
  static std::string keyText(const std::string& owner, const std::string& serviceId,
                             const std::string& version, const std::string& protocol,
                             bool includeQr);

  static int64_t clearGeneration();
  static int64_t fileGeneration();
  static bool fileUntrusted();
  // The entry keys in memory, oldest first (empty when not loaded).
  static std::vector<std::string> keysInMemory();

  // Forgets memory, generations and the chain (the file stays).
  static void resetForTest();
  // Forgets memory only, so the next operation reads the file again.
  static void dropMemoryForTest();
};

}  // namespace quelvo

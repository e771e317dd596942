#pragma once
// Exits a split configuration names that the account can no longer use (missing; a down exit is
// something else, see split_exit_dismissals.h), and the process-wide watch that works them out
// each time the home screen takes a services list. The home shows a card while the list is not
// empty; the user can put it away for the current set.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "models/active_service.h"
#include "models/app_route_preset.h"
#include "models/location_split_config.h"

namespace quelvo {

// How long a completed check of the same account and services list stays good.
inline constexpr auto kSplitMissingFreshness = std::chrono::seconds(600);

// The service ids that "others", the rules and then the application presets name, other than the
// entry, that are not reachable services of the list; each once, sorted as strings ("12" < "9").
// None while the configuration has no entry.
std::vector<std::string> splitMissingDestinations(const LocationSplitConfig& config,
                                                  const ActiveServiceList& services,
                                                  const std::vector<AppRoutePreset>& presets);

class SplitMissingExitsWatch {
 public:
  static SplitMissingExitsWatch& instance();
  // Off in test mode; the split tests force it on.
  static inline TestModeSwitch enabled;

  // Fetches the configuration of the first non-guest split owner of services and publishes its
  // missing exits; skipped while a check runs, and without force while the same account and list
  // were checked less than 600 s ago. Never fails.
  Task<void> check(ActiveServiceList services, bool force = false);
  // Keeps the configuration when its fingerprint changed (raises revision); none drops it.
  void adoptConfig(std::optional<LocationSplitConfig> configuration);
  // missingIds, or nothing while the current set was dismissed.
  std::vector<std::string> missing() const;
  // Puts the current warning away until the entry or the set changes (kept in memory only).
  void dismiss();

  // Readers follow revision and read these.
  ValueNotifier<int64_t> revision{0};
  std::string entryServiceId;
  std::vector<std::string> missingIds;
  std::optional<std::string> lastCheckKey;
  std::optional<MonoTime> lastCheckAt;
  std::optional<int64_t> accountRevision;
  bool checking = false;
  std::set<std::string> dismissedKeys;
  std::optional<LocationSplitConfig> config;
  std::optional<std::string> configFingerprint;

  static void resetForTest();

 private:
  SplitMissingExitsWatch() = default;
  void _set(std::string entry, std::vector<std::string> ids);
  std::string _key() const;
  static Task<std::vector<AppRoutePreset>> _appPresets();
  void _raise() { revision.setValue(revision.value() + 1); }
};

}  // namespace quelvo

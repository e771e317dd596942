#pragma once
// The per-account plan of locations still to be ordered after a multi-location order: one
// preferences entry, forgotten after 14 days without a change. Every operation of the process
// runs in one queue, in call order, and asks the caller's `isCurrent` before each step.
#include <chrono>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

class Prefs;

constexpr auto kBestLocationPlanMaxAge = std::chrono::seconds(1209600);

struct PlannedLocation {
  std::string country;
  std::string city;

  nlohmann::json toJson() const;
  // An object whose "country" and "city" are non-empty texts; anything else gives nothing.
  static std::optional<PlannedLocation> fromJson(const nlohmann::json& value);
  bool operator==(const PlannedLocation&) const = default;
};

class BestLocationPlan {
 public:
  static constexpr const char* kPrefsKey = "best_location_plan_v1";
  using IsCurrent = std::function<bool()>;

  BestLocationPlan() = delete;

  static Task<std::vector<PlannedLocation>> load(IsCurrent isCurrent);
  // An empty list removes the plan.
  static Task<void> save(std::vector<PlannedLocation> locations, IsCurrent isCurrent);
  // Removes the first entry with exactly these ids; writes nothing when there is none.
  static Task<void> taken(std::string countryId, std::string cityId, IsCurrent isCurrent);

  static Task<std::vector<PlannedLocation>> _read(Prefs* prefs, IsCurrent isCurrent);
  static Task<void> _write(Prefs* prefs, std::vector<PlannedLocation> locations,
                           IsCurrent isCurrent);
};

}  // namespace quelvo

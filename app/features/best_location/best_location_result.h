#pragma once
// The records of a best-location run: one measured target and the ranked outcome.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/download_measurement.h"
#include "features/best_location/location_probe.h"
#include "foundation/scheduler.h"
#include "models/vpn_package_model.h"

namespace quelvo {

struct LocationLatency {
  VpnCountry country;
  VpnPackage package;
  std::optional<DownloadMeasurement> download;
  std::optional<ProbeDuration> rtt;  // nothing: unreachable
  bool reachable = false;
  std::optional<WallTime> reusedAt;

  // Whole milliseconds (truncated); 0 without an RTT.
  int64_t ms() const;
};

struct BestLocationResult {
  std::vector<LocationLatency> ranked;
  std::optional<std::string> clientCountryId;

  // The reachable entry with the lowest ms, whatever the downloads gave.
  std::optional<LocationLatency> bestEntry() const;
  // Up to 3 reachable entries in ranking order, one per country, none of the client's country.
  std::vector<LocationLatency> topAbroad() const;

  // Ranks `entries`: reachable first; with the full check a valid download first and the faster
  // of two valid ones; then the lower ms.
  static std::vector<LocationLatency> rank(std::vector<LocationLatency> entries, bool fullCheck);
};

// One custom exit rule: traffic to `country` leaves through `exit`.
struct CustomExit {
  std::string country;
  LocationLatency exit;
};

}  // namespace quelvo

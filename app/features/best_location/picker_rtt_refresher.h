#pragma once
// Refreshes the round-trip times of a picker's catalogue in the background while the picker is on
// screen: decides which regions are due, measures them with up to 8 parallel workers into the RTT
// cache, and keeps the per-region state (running, failed) that the labels read.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/best_location/location_probe.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/vpn_package_model.h"

namespace quelvo {

constexpr auto kRttFreshAge = std::chrono::seconds(300);
constexpr auto kRttRetryPause = std::chrono::seconds(60);
constexpr auto kRttRegionCap = std::chrono::seconds(25);
constexpr size_t kRttWorkers = 8;
constexpr int kStockProbeSamples = 1;
constexpr auto kStockProbeTimeout = std::chrono::seconds(5);
inline constexpr const char* kPickerProbeSource = "picker_probe";

enum class PickerRttStatus { measuring, unavailable, unmeasured };

// A probe and the action that closes it.
using ProbeLease = std::pair<std::function<void()>, std::shared_ptr<LocationProbe>>;
using ProbeFactory = ProbeLease (*)();

class PickerRttRefresher {
 public:
  PickerRttRefresher() = delete;

  // A plain process-wide switch, on by default.
  static bool& enabled();
  static ProbeFactory& stockProbe();
  static const ValueNotifier<int64_t>& changes();

  // The number of regions measured successfully.
  static Task<int> refresh(std::vector<VpnCountry> countries, std::function<bool()> keepGoing,
                           std::shared_ptr<LocationProbe> probe);
  static std::vector<VpnPackage> due(const std::vector<VpnCountry>& countries,
                                     const std::optional<std::string>& context);
  static std::optional<PickerRttStatus> statusOf(const std::vector<VpnPackage>& packages);
  static bool allFailed(const std::vector<VpnPackage>& packages);

  static ProbeLease _stock();
  static void _changed();

  // Tests: a region's last failure, as the refresher keeps it.
  static void markFailedForTest(const std::string& region, WallTime at);
  static void markSeenForTest(const std::string& region);
  static void markRunningForTest(const std::string& region, bool running);
  static void resetForTest();
};

}  // namespace quelvo

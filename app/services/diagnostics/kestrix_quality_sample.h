#pragma once
// One reading of the premium core's tunnel statistics, the classification of its last error and
// the pure summary of a window of readings that the quality monitor reports.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_vpn/vpn_neighbours.h"

namespace quelvo {

inline constexpr size_t kQualityJsonTextMaxChars = 262'144;
inline constexpr size_t kQualityReadingsKept = 64;
inline constexpr int64_t kQualityMaxCarriers = 1024;
inline constexpr int64_t kQualityStageMaxMs = 600'000;

class KestrixQualitySample {
 public:
  WallTime at{};
  bool live = true;
  std::optional<std::string> tunnelGeneration;
  int64_t carriers = 0;
  int64_t linkDrops = 0;
  std::optional<std::string> lastErrorCode;
  std::vector<int64_t> rttMs;
  std::vector<int64_t> jitterMs;
  int64_t stalls = 0;
  int64_t stallMaxMs = 0;
  int64_t carrierStallMs = 0;
  int64_t rehomedFlows = 0;
  int64_t retransmits = 0;
  int64_t kernelRetrans = 0;
  bool kernelRtt = false;
  int64_t rxBytes = 0;
  int64_t txBytes = 0;
  std::optional<bool> batteryOptOn;
  std::map<std::string, int64_t> stages;

  // The starting point: live, no generation, every counter 0.
  static KestrixQualitySample empty(WallTime at);
  // None for anything that is not a usable reading.
  static std::optional<KestrixQualitySample> parse(const VpnEventProps& raw, WallTime at);
  // Both carry a generation and they differ: the core rebuilt the tunnel, counters restarted.
  bool restartedSince(const KestrixQualitySample& other) const;
  // A counter went back, the carrier count changed or flows were rehomed, without a restart.
  bool unsteadySince(const KestrixQualitySample& prev) const;
};

// The classified error; none for nothing to classify.
std::optional<std::string> kestrixLastErrorCode(const std::optional<std::string>& text);

// The classification with the reading's own verdict: a code number that does not fit 64 bits
// makes the reading unusable (usable false).
struct KestrixErrorClass {
  bool usable = true;
  std::optional<std::string> code;
};
KestrixErrorClass classifyKestrixError(const std::string& text);

// The "tunnel_quality" properties of the window after baseline, in their reporting order.
VpnEventProps qualityWindowProps(const KestrixQualitySample& baseline, bool final,
                                 const std::vector<KestrixQualitySample>& samples);

// Nearest rank; none for an empty list.
std::optional<int64_t> percentile(std::vector<int64_t> values, double p);

// Bytes to the nearest MiB.
int64_t roundToMiB(int64_t bytes);

// The raw statistics of the core; this desktop's core offers none.
Task<std::optional<VpnEventProps>> readKestrixQuality();

}  // namespace quelvo

#pragma once
// The trial's latency probe for its exits: it asks the bypass channel (a path around the trial's
// tunnel) first and, once that channel has no path, measures through the tunnel with an ordinary
// HTTPS probe from then on. On this desktop the channel never has a path.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/location_probe.h"
#include "features/nopay/models/nopay_json.h"
#include "foundation/task.h"

namespace quelvo {

constexpr auto kNopayBypassTimeout = std::chrono::seconds(4);
constexpr int kNopayBestSamples = 2;
constexpr int kNopayPickerSamples = 1;

// URLs and a time-out in; per URL a map with "url", "status" and "ms" out; none without a path.
using NopayBypassChannel = std::function<Task<std::optional<std::vector<NopayJson>>>(
    std::vector<std::string> urls, std::chrono::milliseconds timeout)>;
// Makes the probe used through the tunnel, on first need.
using NopayTunnelProbeFactory = std::function<std::shared_ptr<LocationProbe>()>;

class NopayBypassProbe : public LocationProbe {
 public:
  explicit NopayBypassProbe(int samples, std::chrono::milliseconds timeout = kNopayBypassTimeout,
                            NopayBypassChannel channel = &NopayBypassProbe::_channel,
                            NopayTunnelProbeFactory tunnelProbe = nullptr);
  ~NopayBypassProbe() override;
  NopayBypassProbe(const NopayBypassProbe&) = delete;
  NopayBypassProbe& operator=(const NopayBypassProbe&) = delete;

  Task<std::optional<ProbeDuration>> measure(const VpnPackage& package) override;
  void close() override;
  bool isBypass() const override;

  int samples() const;
  std::chrono::milliseconds timeout() const;
  // The tunnel probe once one was made.
  std::shared_ptr<LocationProbe> tunnelProbe() const;

  // This desktop has no path around the tunnel: none at once, no call made.
  static Task<std::optional<std::vector<NopayJson>>> _channel(std::vector<std::string> urls,
                                                              std::chrono::milliseconds timeout);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace quelvo

#pragma once
// What every latency probe offers: one measurement of a package's location, which never fails
// (nothing means unreachable or not measurable).
#include <chrono>
#include <optional>

#include "foundation/task.h"
#include "models/vpn_package_model.h"

namespace quelvo {

using ProbeDuration = std::chrono::microseconds;

class LocationProbe {
 public:
  virtual ~LocationProbe() = default;
  virtual Task<std::optional<ProbeDuration>> measure(const VpnPackage& package) = 0;
  // Abandons every measurement in flight; the owner does not use the probe afterwards.
  virtual void close() {}
  // The trial's bypass probe with its bypass path on measures outside any tunnel.
  virtual bool isBypass() const { return false; }
};

}  // namespace quelvo

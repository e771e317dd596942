#pragma once
// The provisioning notice's clock: how long a new server has been in preparation, when the
// expected wait is reached (once per service) and when counting stops.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/service_provisioning.h"

namespace quelvo {

inline constexpr Duration kProvisioningTick{1000};
// Counting stops this long after the overdue limit.
inline constexpr Duration kProvisioningTail{60000};

struct ProvisioningClockInputs {
  std::string serviceId;
  // Compared by identity: the same record object changes nothing.
  std::shared_ptr<const ServiceProvisioning> record;
  std::function<void()> onReached;
};

class ProvisioningClock {
 public:
  // changed runs whenever the elapsed time was computed anew (the notice rebuilds).
  explicit ProvisioningClock(std::function<void()> changed) : changed_(std::move(changed)) {}
  ~ProvisioningClock() { _ticker.cancel(); }
  ProvisioningClock(const ProvisioningClock&) = delete;
  ProvisioningClock& operator=(const ProvisioningClock&) = delete;

  // The notice's creation.
  void start(ProvisioningClockInputs inputs);
  // A new service id clears the flag and the start; the same record object changes nothing;
  // anything else syncs.
  void update(ProvisioningClockInputs inputs);

  std::optional<Duration> elapsed() const { return _elapsed; }
  bool reached() const { return _reached; }
  bool ticking() const { return _ticker.active(); }
  std::optional<WallTime> localStart() const { return _localStart; }

  Duration _eta() const;
  Duration _overdueAfter() const;
  std::optional<Duration> _computeElapsed() const;

 private:
  Task<void> _syncElapsed();
  void _startTicker();
  void _tick();
  void _show(std::optional<Duration> e);

  std::function<void()> changed_;
  ProvisioningClockInputs in_;
  std::optional<Duration> _elapsed;
  std::optional<WallTime> _localStart;
  bool _reached = false;
  bool _startRead = false;  // the local start was read for this service
  ScopedTimer _ticker;
  LifetimeGuard guard_;
};

}  // namespace quelvo

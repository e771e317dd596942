/*
 * Holds the received shares that carry a speed limit and publishes them as one immutable map.
 * refresh decides whether a load is due and lets concurrent callers share it; a successful load
 * ends in take, which replaces the map and restarts the freshness period. of reads the current map
 * and starts no load.
 */
#include "services/incoming_speed_limits.h"

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/single_flight.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"

namespace quelvo {
namespace {

constexpr Logger kIncomingSpeedLimitsLog("IncomingSpeedLimits");

struct IncomingSpeedLimitsState {
  ValueNotifier<IncomingSpeedLimits::SharesPtr> limits{
      std::make_shared<const IncomingSpeedLimits::Shares>()};
  std::optional<MonoTime> lastTake;
  SingleFlightOp<void> load;
};

std::unique_ptr<IncomingSpeedLimitsState>& incomingSpeedLimitsSlot() {
  // The outer pointer is never deleted, so the state is not torn down by static destruction at
  // exit. resetForTest empties the inner one, and the next access builds a new state.
  static auto* slot = new std::unique_ptr<IncomingSpeedLimitsState>();
  return *slot;
}

IncomingSpeedLimitsState& incomingSpeedLimits() {
  auto& slot = incomingSpeedLimitsSlot();
  if (!slot) slot = std::make_unique<IncomingSpeedLimitsState>();
  return *slot;
}

Task<void> loadIncomingSpeedLimits() {
  const int64_t revision = MyAPI::accountRevision().value();
  Task<DataOrFailure<std::vector<IncomingShare>>> loading = ShareApi::getIncomingShares();
  const DataOrFailure<std::vector<IncomingShare>> result = co_await loading;
  if (MyAPI::accountRevision().value() != revision) co_return;  // a former account's answer
  // A failed load does not reach take, so lastTake stays as it was and a later refresh may try
  // again at once.
  if (!result.isSuccess()) {
    kIncomingSpeedLimitsLog.debug("load failed: {}", result.message()->describe());
    co_return;
  }
  IncomingSpeedLimits::take(*result.value());
}

}  // namespace

const ValueNotifier<IncomingSpeedLimits::SharesPtr>& IncomingSpeedLimits::limits() {
  return incomingSpeedLimits().limits;
}

void IncomingSpeedLimits::take(const std::vector<IncomingShare>& shares) {
  auto& s = incomingSpeedLimits();
  // Marked even if no share turns out to be limited, so an empty result also counts as fresh.
  s.lastTake = scheduler().now();
  auto next = std::make_shared<Shares>();
  for (const IncomingShare& share : shares) {
    // A per-service table that is present but empty is no limit.
    const bool limited = share.speedLimit || (share.speedLimits && !share.speedLimits->empty());
    if (limited) (*next)[share.id] = share;
  }
  // The whole map is swapped, so a reader still holding the former pointer keeps an unchanged map.
  s.limits.setValue(std::move(next));
}

std::optional<SpeedLimitValue> IncomingSpeedLimits::of(int64_t shareId,
                                                       const std::string& serviceId) {
  if (shareId <= 0) return std::nullopt;
  const SharesPtr& shares = limits().value();
  const auto it = shares->find(shareId);
  if (it == shares->end()) return std::nullopt;
  return it->second.speedLimitFor(serviceId);
}

Task<void> IncomingSpeedLimits::refresh() {
  auto& s = incomingSpeedLimits();
  if (!enabled.on() || !MyAPI::auth()) return readyTask();
  // After a take at second 100, a refresh at 399 does nothing and one at 400 loads.
  if (s.lastTake && scheduler().now() - *s.lastTake < kIncomingSpeedLimitsFresh) return readyTask();
  return s.load.run([] { return loadIncomingSpeedLimits(); });
}

void IncomingSpeedLimits::resetForTest() { incomingSpeedLimitsSlot().reset(); }

}  // namespace quelvo

#pragma once
// The speed limits that share owners put on the signed-in account, for the home screen's line of
// a received share and the server settings of a guest service. Loaded at most every 300 s, one
// load at a time; a load of a former account is dropped.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "models/service_share.h"

namespace quelvo {

inline constexpr auto kIncomingSpeedLimitsFresh = std::chrono::seconds(300);

class IncomingSpeedLimits {
 public:
  using Shares = std::map<int64_t, IncomingShare>;  // share id -> share
  using SharesPtr = std::shared_ptr<const Shares>;

  // Off in test mode unless a test turns it on.
  static inline TestModeSwitch enabled;

  // Every share with a grant-wide limit or per-service limits; starts empty.
  static const ValueNotifier<SharesPtr>& limits();
  // Publishes the shares of a load (the sharing page's loads too) and marks the time.
  static void take(const std::vector<IncomingShare>& shares);
  // None for ids of 0 or less and for a share without limits.
  static std::optional<SpeedLimitValue> of(int64_t shareId, const std::string& serviceId);
  // Nothing while off, signed out or within 300 s of the last take; else one shared load.
  static Task<void> refresh();

  static void resetForTest();
};

}  // namespace quelvo

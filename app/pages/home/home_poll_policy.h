#pragma once
// When the home poll revalidates besides its schedule: every tick for 180 s after the set of
// provisioning services last changed, and the suspended list at most every 300 s.
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "foundation/scheduler.h"

namespace quelvo {

constexpr auto kProvisioningFastWindow = std::chrono::seconds(180);
constexpr auto kSuspendedReadInterval = std::chrono::seconds(300);

class HomePollPolicy {
 public:
  // True while less than 180 s passed since this exact set of provisioning ids was first seen.
  bool provisioningFast(const std::set<std::string>& ids, MonoTime now);
  // True (and remembered as the last read) unless the suspended list was read less than 300 s ago.
  bool suspendedDue(MonoTime now);
  // The next fetch reads the suspended list again.
  void resetSuspended() { _suspendedAt.reset(); }

 private:
  std::set<std::string> _provisioningIds;
  std::optional<MonoTime> _provisioningSince;
  std::optional<MonoTime> _suspendedAt;
};

}  // namespace quelvo

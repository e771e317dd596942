#pragma once
// The first view of the application: the splash screen while the start routine runs, then the
// child. A start that takes longer than the stuck limit is reported and shows the recovery
// screen (continue at once, wait again, open support). Every report names the running start step
// and the time waited.
#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kStartupStuckLimit = std::chrono::seconds(18);
inline constexpr auto kStartupSupportLimit = std::chrono::seconds(8);

using StartupGateReporter =
    std::function<void(const std::string& kind, const std::map<std::string, std::string>&)>;

struct StartupGateOptions {
  std::function<Task<void>()> startRoutine;
  Widget child;
  Duration stuckLimit = kStartupStuckLimit;
  StartupGateReporter reporter;
  std::function<Task<void>()> supportOpener;
};

Widget MakeStartupGate(StartupGateOptions options);

}  // namespace quelvo

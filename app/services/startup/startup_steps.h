#pragma once
// The start steps the start gate runs behind the splash screen, and the small routines of the
// start: the boot-failure report, the gate's reporter, the network backoff hooks, the health-check
// preload, the one-shot token refresh and the tap handler of desktop notifications.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kStartStepLimit = std::chrono::seconds(4);
inline constexpr auto kNotifierReadyLimit = std::chrono::seconds(10);

// Runs every start step once; never fails.
Task<void> startup();
// Sets the step name, awaits the action for at most 4 s and logs a skip by name.
Task<void> bounded(std::string name, std::function<Task<void>()> action);
Task<void> initNotifications();
void reportBootFailures();
void reportStartupGate(const std::string& kind, const std::map<std::string, std::string>& details);
void installNetworkBackoff();
Task<void> preloadHealthCheck();
Task<void> refreshTokenOnce();
void openFromNotification(std::string payload, std::optional<int64_t> id);

// "TimeoutException", or the type name of the exception in flight (namespaces dropped).
std::string currentErrorTypeName();
std::string currentErrorText();

}  // namespace quelvo

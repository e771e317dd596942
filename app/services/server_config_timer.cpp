#include "services/server_config_timer.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <vector>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/prefs/prefs.h"
#include "utils/failure_text.h"

namespace quelvo {
namespace {

constexpr const char* kWarningSign = "\u26A0\uFE0F";

void warn(const std::string& what, std::exception_ptr error) {
  logLine(LogLevel::warn, std::string(kWarningSign) + " [TIMER] " + what + failureText(error));
}

// Local time without a zone suffix, with microseconds: "2026-01-01T10:00:00.000000".
std::string localIsoText(WallTime time) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  const auto floorSeconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
  const std::time_t seconds = static_cast<std::time_t>(floorSeconds);
  std::tm local{};
  localtime_r(&seconds, &local);
  char base[32];
  std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local);
  char fraction[24];  // room for any long long, though the value is always below 10^6
  std::snprintf(fraction, sizeof fraction, ".%06lld",
                static_cast<long long>(micros - floorSeconds * 1000000));
  return std::string(base) + fraction;
}

}  // namespace

Task<void> ServerConfigTimer::saveConfigStartTime(std::string serviceId) {
  std::exception_ptr error;
  try {
    Prefs* prefs = co_await Prefs::instance();
    co_await prefs->setString(kKeyPrefix + serviceId, localIsoText(scheduler().wallNow()));
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) warn("Error saving config start time: ", error);
}

Task<std::optional<WallTime>> ServerConfigTimer::getConfigStartTime(std::string serviceId) {
  std::exception_ptr error;
  try {
    Prefs* prefs = co_await Prefs::instance();
    const auto text = prefs->getString(kKeyPrefix + serviceId);
    if (!text) co_return std::nullopt;
    if (auto date = parseLenientDate(*text)) co_return date->time;
    throw std::invalid_argument("Invalid date format: " + *text);
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  warn("Error getting config start time: ", error);
  co_return std::nullopt;
}

Task<void> ServerConfigTimer::retainOnlyProvisioning(std::set<std::string> serviceIds) {
  std::exception_ptr error;
  try {
    Prefs* prefs = co_await Prefs::instance();
    const std::string prefix = kKeyPrefix;
    // All removals first, then one wait: the store coalesces them into one or two writes.
    std::vector<Task<bool>> removals;
    for (const auto& key : prefs->getKeys()) {
      if (key.compare(0, prefix.size(), prefix) != 0) continue;
      if (serviceIds.count(key.substr(prefix.size()))) continue;
      removals.push_back(prefs->remove(key));
    }
    for (auto& removal : removals) co_await removal;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) warn("Error pruning config start times: ", error);
}

std::string ServerConfigTimer::formatTime(int64_t seconds) {
  // A clock set back would make the elapsed time negative; the notice shows zero instead.
  if (seconds < 0) seconds = 0;
  char out[32];
  std::snprintf(out, sizeof out, "%02" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
  return out;
}

}  // namespace quelvo

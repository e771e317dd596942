#pragma once
// One speed test through the live tunnel: lease a point, up to eight latency probes, one
// download of the budget, the lease always given back, and one "speed_test_completed" event
// while the run's owner still holds. A run never throws; every end is a result and a reason.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/http/cancel_token.h"
#include "services/quality/speed_test.h"

namespace quelvo {

constexpr auto kSpeedTestOverallLimit = std::chrono::seconds(15);
constexpr auto kSpeedTestLeaseGrace = std::chrono::seconds(30);
constexpr auto kSpeedTestReleaseCap = std::chrono::seconds(20);
constexpr auto kSpeedTestProbeWindow = std::chrono::seconds(9);
constexpr auto kSpeedTestProbeLimit = std::chrono::milliseconds(1500);
constexpr int kSpeedTestProbeCount = 8;
constexpr int64_t kSpeedTestMinMeasuredBytes = 262144;
constexpr auto kSpeedTestMinMeasuredTime = std::chrono::microseconds(50000);

// `automatic` is reported as "auto" (the word is taken in C++). `other` is never started.
enum class SpeedTestTrigger { automatic, agent, other };
std::string_view speedTestTriggerName(SpeedTestTrigger trigger);

struct SpeedTestBudget {
  int64_t bytes = 0;
  Duration limit = std::chrono::duration_cast<Duration>(kSpeedTestOverallLimit);

  // "wifi" and "ethernet" are unmetered; `automatic` gets nothing elsewhere.
  static std::optional<SpeedTestBudget> forTrigger(SpeedTestTrigger trigger,
                                                   const std::string& network);
};

struct SpeedTestRequest {
  SpeedTestTrigger trigger = SpeedTestTrigger::automatic;
  std::string serviceId;
  std::string protocol;
  std::string network = "unknown";
  std::optional<std::string> region;
  SpeedTestBudget budget;
  std::optional<int64_t> requestId;
};

// What one run measured, for the event.
struct SpeedTestMeasures {
  std::string result;
  std::optional<std::string> reason;
  std::vector<int64_t> roundTrips;  // in the order measured
  int probesSent = 0;
  int probesLost = 0;
  std::optional<SpeedDownload> download;
  std::chrono::microseconds elapsed{0};
};

struct SpeedTestRunnerDeps {
  std::function<Task<std::string>()> deviceId;
  std::function<std::shared_ptr<TunnelSpeedTransport>()> newTransport;
  std::function<void(const nlohmann::ordered_json& props)> record;
  std::function<Task<nlohmann::json>(std::string deviceId, std::string region, CancelToken token,
                                     AccountRequestScope scope, std::function<bool()> isCurrent)>
      reserve;
  std::function<Task<void>(std::string id, std::string token, AccountRequestScope scope)> release;

  // The telemetry device id, the tunnel transport, the event pipeline and the lease client.
  static SpeedTestRunnerDeps defaults();
};

class SpeedTestRunner : public std::enable_shared_from_this<SpeedTestRunner> {
 public:
  explicit SpeedTestRunner(SpeedTestRunnerDeps deps = SpeedTestRunnerDeps::defaults());

  // The recorded properties, or none when the run's owner no longer holds at its end.
  Task<std::optional<nlohmann::ordered_json>> run(SpeedTestRequest request,
                                                  std::function<bool()> isCurrent,
                                                  std::function<bool()> tunnelUp);
  void cancel();

  static nlohmann::ordered_json buildProps(const SpeedTestRequest& request,
                                           const SpeedTestMeasures& measures);
  static std::string _leaseReason(const std::exception_ptr& error);
  static bool regionPattern(std::string_view region);

 private:
  static Task<std::optional<nlohmann::ordered_json>> _run(std::shared_ptr<SpeedTestRunner> self,
                                                          SpeedTestRequest request,
                                                          std::function<bool()> isCurrent,
                                                          std::function<bool()> tunnelUp);

  SpeedTestRunnerDeps deps_;
  bool cancelled_ = false;
  std::shared_ptr<TunnelSpeedTransport> transport_;
  std::optional<CancelToken> token_;
};

}  // namespace quelvo

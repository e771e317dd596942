#pragma once
// When speed tests run: a test the backend requested (polled at most every 15 min per account,
// at most three in 24 h) or, for a sampled share of devices, an automatic one at most once in
// 24 h after a random delay, only on a paid service. One test at a time, never while best
// location measures; an account change cancels the running test and drops waiting work.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "services/quality/speed_test_records.h"
#include "services/quality/speed_test_runner.h"

namespace quelvo {

constexpr auto kSpeedPollGap = std::chrono::milliseconds(900000);
constexpr auto kSpeedDay = std::chrono::milliseconds(86400000);
constexpr auto kSpeedAutoDelayBase = std::chrono::seconds(60);
constexpr int64_t kSpeedAutoDelaySpreadMs = 540000;
constexpr auto kSpeedNetworkCap = std::chrono::seconds(2);
constexpr auto kSpeedRegionCap = std::chrono::seconds(3);
constexpr size_t kSpeedDoneKept = 20;
constexpr size_t kSpeedAgentRunsPerDay = 3;

struct SpeedTestTunnel {
  std::string protocol;
  std::string serviceId;
};

struct SpeedTestSchedulerDeps {
  std::function<Task<std::optional<nlohmann::json>>()> fetchRequests;
  std::function<Task<std::string>()> networkType;
  std::function<Task<std::optional<SpeedTestTunnel>>()> liveTunnel;
  std::function<bool(const std::string& serviceId)> liveTunnelUp;
  std::function<std::optional<std::string>(const std::string& serviceId)> cachedRegion;
  std::function<bool(const std::string& serviceId)> cachedAutoAllowed;
  std::function<Task<std::string>()> deviceHash;
  std::function<Task<void>(Duration)> delay;
  // A whole number from 0 to `maxInclusive`.
  std::function<int64_t(int64_t maxInclusive)> random;
  // The signed-in account's telemetry owner, or none.
  std::function<std::optional<std::string>()> accountOwner;
  std::function<bool()> hasToken;

  static SpeedTestSchedulerDeps defaults();
};

class SpeedTestScheduler : public std::enable_shared_from_this<SpeedTestScheduler> {
 public:
  static inline TestModeSwitch enabled;

  static std::shared_ptr<SpeedTestScheduler> instance();
  static void resetForTest(SpeedTestSchedulerDeps deps, std::shared_ptr<SpeedTestRunner> runner);

  SpeedTestScheduler(SpeedTestSchedulerDeps deps, std::shared_ptr<SpeedTestRunner> runner);

  static void install();
  // The start-up seam and the engine's after-connect seam run install and onConnected.
  static void installSeams();
  static void onConnected(std::string serviceId, std::string protocol);

  Task<void> handleConnected(std::string serviceId, std::string protocol);
  // The requested test's properties when one ran.
  Task<std::optional<nlohmann::ordered_json>> pollAndRun(std::optional<SpeedTestTunnel> tunnel);
  void cancel();
  void _install();

  // Base64url of the telemetry owner or "unknown", without "=".
  std::string _liveAccountKey() const;
  bool claimed() const { return claimed_; }
  const std::vector<MeasurementRequest>& cachedRequests() const { return requests_; }

 private:
  using Self = std::shared_ptr<SpeedTestScheduler>;
  struct Capture {
    std::string accountKey;
    int64_t epoch = 0;
    std::optional<int64_t> generation;
  };

  Capture _capture(std::optional<int64_t> generation = std::nullopt) const;
  bool _current(const Capture& c) const;
  bool _claim();
  void _releaseClaim() { claimed_ = false; }

  static Task<std::optional<nlohmann::ordered_json>> _pollAndRun(
      Self self, std::optional<SpeedTestTunnel> tunnel);
  static Task<std::optional<nlohmann::ordered_json>> _runAgent(Self self, SpeedTestTunnel tunnel,
                                                               Capture capture);
  static Task<void> _armAuto(Self self, SpeedTestTunnel tunnel, Capture capture);
  static Task<std::optional<nlohmann::ordered_json>> _runClaimed(Self self,
                                                                 SpeedTestRequest request,
                                                                 Capture capture);
  static Task<std::string> _safeNetwork(Self self);
  static Task<std::optional<std::string>> _safeRegion(Self self, std::string serviceId);

  SpeedTestSchedulerDeps deps_;
  std::shared_ptr<SpeedTestRunner> runner_;
  std::vector<MeasurementRequest> requests_;
  bool claimed_ = false;
  int64_t connectGeneration_ = 0;
  int64_t accountEpoch_ = 0;
  bool installed_ = false;
  int64_t lastRevision_ = 0;
  Subscription revisionListener_;
};

}  // namespace quelvo

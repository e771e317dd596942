#pragma once
// When to ask for an app-store rating: after enough good connections on enough days (or one heavy
// session), never soon after a failure or a request, once per run, only when the backend agrees
// and the home screen is in front. The counting runs everywhere; the ask stops at the store-build
// test, which no build of this desktop passes, so no prompt, backend question or event happens.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "services/install_channel.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/store_product_mapping.h"

namespace quelvo {

class Prefs;

class StoreReview {
 public:
  static constexpr const char* kStateKey = "store_review.state.v1";
  static constexpr int64_t kHeavySessionBytes = 20971520;
  static constexpr int64_t kMinSuccesses = 3;
  static constexpr size_t kMinDays = 2;
  static constexpr size_t kDaysKept = 5;
  static constexpr std::chrono::seconds kMinAge{259200};
  static constexpr std::chrono::seconds kCooldown{10368000};
  static constexpr std::chrono::seconds kFailureQuiet{3600};
  static constexpr std::chrono::seconds kServerNoQuiet{604800};
  static constexpr std::chrono::seconds kAskDelay{3};
  static constexpr std::chrono::seconds kServerLimit{8};

  // The stored record; timestamps are milliseconds since the epoch.
  struct State {
    int64_t successes = 0;
    int64_t maxSessionBytes = 0;
    std::optional<int64_t> firstSuccess;
    std::optional<int64_t> lastFailure;
    std::optional<int64_t> lastRequest;
    std::optional<int64_t> serverNo;
    std::set<std::string> days;  // local "YYYY-MM-DD", sorted
  };

  static StoreReview& instance();
  // A fresh instance with the real collaborators.
  static void resetForTest();
  // Installs the connect hook (home's moment slots are installed by the composition).
  static void install();

  // Off in test mode: nothing is counted or asked.
  TestModeSwitch enabled;

  // Replaceable collaborators.
  std::function<Task<Prefs*>()> prefs;
  std::function<WallTime()> clock;
  std::function<Task<InstallChannel>()> installChannel;
  std::function<StorePlatform()> storePlatform;
  std::function<bool()> tvMode;
  std::function<Task<bool>()> _askServer;
  std::function<Task<bool>()> promptAvailable;
  std::function<Task<void>()> requestPrompt;
  std::function<Task<void>(std::string, TelemetryProps)> _recordEvent;

  // Installed by the living home page; `owner` is the page that installed it.
  std::function<bool()> moment;
  const void* momentOwner = nullptr;
  void setMoment(const void* owner, std::function<bool()> answer);
  void clearMoment(const void* owner);

  bool askedThisRun = false;

  Task<void> afterConnect(std::function<bool()> isCurrent, bool ok);
  Task<void> recordAttempt(bool ok);
  Task<void> onSessionTraffic(int64_t bytes, std::function<bool()> isCurrent);
  Task<void> maybeAskAfterConnect(std::function<bool()> isCurrent,
                                  std::optional<Duration> delay = std::nullopt);

  // The stored record, lenient both ways.
  static State _read(const std::optional<std::string>& text);
  static std::string _write(const State& state);
  static std::string _localDay(WallTime at);
  // Present and less than `span` before now; a time in the future counts as within.
  static bool _within(const std::optional<int64_t>& at, int64_t nowMs, std::chrono::seconds span);
  static std::optional<std::string> _localBlocker(const State& state, int64_t nowMs);

  // False in TV mode; else only a store platform passes (none on this desktop).
  bool _storeBuild() const;
  Task<State> _load();
  static TelemetryProps _props(const std::string& result, const State& state,
                               InstallChannel channel);

 private:
  StoreReview();
  Task<void> _update(std::function<void(State&, WallTime)> change);
  Task<void> _ask(std::function<bool()> isCurrent, Duration delay);
  Task<void> _recordRequested(std::string result);
  bool _momentSays() const { return moment && moment(); }

  SerialChain chain_;
};

}  // namespace quelvo

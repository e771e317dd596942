#pragma once
// One run of a change that must bring the tunnel onto it (a connect, a reconnect after a settings
// change, a split-routing save): who owned it at its start, which tunnel intent it acts for, the
// leases that tell the rest of the client an apply is running, and its 65 s limit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/error_texts.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

constexpr auto kConfigurationApplyLimit = std::chrono::seconds(65);
inline constexpr const char* kApplyNoLongerOwnsIntent =
    "Configuration apply no longer owns this intent";
inline constexpr const char* kApplyDidNotFinish = "VPN configuration apply did not finish";

// The run of an apply passed its limit.
class ConfigurationApplyTimeout : public OperationTimeout {
 public:
  ConfigurationApplyTimeout() : OperationTimeout(kApplyDidNotFinish) {}
  Duration duration() const { return kConfigurationApplyLimit; }
};

class VPNConfigurationApplyAttempt {
 public:
  using Release = std::function<void()>;

  // Captured now; not leased (MyVPN::beginOwnedConfigurationApply leases it).
  explicit VPNConfigurationApplyAttempt(TunnelTest isCurrent = {});
  VPNConfigurationApplyAttempt(const VPNConfigurationApplyAttempt&) = delete;
  VPNConfigurationApplyAttempt& operator=(const VPNConfigurationApplyAttempt&) = delete;

  int64_t accountRevision;
  std::string tokenOwner;
  AccountRequestScope accountScope;
  std::optional<std::string> analyticsOwner;
  bool hadCredentials;
  TunnelTest creatorIsCurrent;
  int64_t intentRevision;
  bool ownsIntent = false;
  bool connectPending = false;
  bool cancelled = false;
  bool nativeStopped = false;
  // In insertion order; a released lease removes its own entry.
  using FinishCallbacks = std::vector<std::pair<uint64_t, std::function<void()>>>;
  std::shared_ptr<FinishCallbacks> finishCallbacks = std::make_shared<FinishCallbacks>();
  ApplyStopHook stopHook;

  bool ownsAccount() const;
  bool _ownsCredentials() const;
  bool isCurrent() const;
  // Throws StateError kApplyNoLongerOwnsIntent unless it may take `next` over from `expected`.
  void _adoptOwnIntent(int64_t expected, int64_t next);
  Release _lease();
  void finish();
  void cancel();
  bool cancelPendingConnect();
  Task<bool> stopOwnedNativeAttempt(std::function<void(int64_t)> onRevision = {});

  // The action's result, or ConfigurationApplyTimeout after 65 s (the attempt is then cancelled
  // and the action runs on until its next ownership check).
  template <class T>
  static Task<T> run(ApplyAttemptPtr attempt, std::function<Task<T>()> action) {
    Task<T> running;
    try {
      running = action();
    } catch (...) {
      Completer<T> failed;
      failed.completeError(std::current_exception());
      running = failed.future();
    }
    Task<std::optional<T>> bounded = withTimeout(std::move(running), kConfigurationApplyLimit);
    std::optional<T> result = co_await bounded;
    if (!result) {
      attempt->cancel();
      throw ConfigurationApplyTimeout();
    }
    co_return std::move(*result);
  }

 private:
  std::shared_ptr<MyVpnState> instance_;
  uint64_t lastLeaseId_ = 0;
};

}  // namespace quelvo

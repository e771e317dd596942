#pragma once
// While a company VPN runs, re-checks its policy every 60 s and stops the tunnel once the policy
// changed or can no longer be confirmed. Generic: the engine gives each start the operations that
// test the connection, check the policy and stop the tunnel.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kCorporatePolicyCheckInterval = std::chrono::seconds(60);

class CorporatePolicyWatch {
 public:
  // Given "this start still owns the watch", captures a conditional stop of the running tunnel.
  using CaptureStop = std::function<std::function<Task<void>()>(std::function<bool()> owns)>;
  using PolicyTest = std::function<Task<bool>()>;

  // The result of a first check when checkImmediately, else true without one.
  Task<bool> start(CaptureStop captureStop, bool checkImmediately,
                   std::function<bool()> isConnectionCurrent, PolicyTest policyUnchanged);
  void cancel();
  bool watching() const { return owner_ != nullptr; }

  // GET "/me/services/<id>/policy": true only when its "organization_id" and "version" are the
  // ones the connection was made under; any failure is false.
  static PolicyTest policyTest(std::string serviceId, std::string organizationId, int64_t version);

  ~CorporatePolicyWatch();

 private:
  struct Start;
  static Task<bool> _check(CorporatePolicyWatch* watch, std::shared_ptr<Start> start);

  std::shared_ptr<Start> owner_;
  TimerHandle timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quelvo

#pragma once
// The backend's side of a speed test: a measurement point is leased against the server's clock,
// journalled before it is asked for, and always given back. Every failure is a
// SpeedRecoveryFailure.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/http/cancel_token.h"
#include "services/my_api/http/request_options.h"
#include "services/speed_recovery_journal/speed_recovery_journal.h"
#include "services/speed_test_gate/speed_recovery_failure.h"

namespace quelvo {

constexpr auto kSpeedRequestTimeout = std::chrono::seconds(8);
constexpr auto kSpeedClockProbeTimeout = std::chrono::seconds(3);
constexpr auto kSpeedClockProbeCap = std::chrono::seconds(5);

inline constexpr const char* kSpeedLeasePath = "/speed-check/lease";
inline constexpr const char* kSpeedRecoverableLeasePath = "/speed-check/recoverable-lease-v1";

class SpeedLeaseApi {
 public:
  // The backend's reply; its point is checked by SpeedGrant::parse.
  static Task<nlohmann::json> reserveSpeedPoint(std::string deviceId, std::string region,
                                                CancelToken token, AccountRequestScope scope,
                                                std::function<bool()> isCurrent);
  // The previous lease must already be released.
  static Task<nlohmann::json> reserveAlternativeSpeedPoint(
      std::string deviceId, std::string region, CancelToken token, std::string previousId,
      std::string previousToken, AccountRequestScope scope, std::function<bool()> isCurrent);
  static Task<void> releaseSpeedPoint(std::string id, std::string token, AccountRequestScope scope);
  // The server's current second is before `expires`; throws "clock_unavailable".
  static bool speedGrantHasTime(int64_t expires);

  // Puts the server clock into the request pipeline's answers.
  static void install();
  // Runs install() beside the API's own hooks at start-up.
  static void installStartupSeams();
  static void resetForTest();

  static SpeedRecoveryOwner _speedOwner(const AccountRequestScope& scope,
                                        std::function<bool()> extraGuard);
  static Options _speedOptions(const SpeedRecoveryOwner& owner);
  static SpeedRecoveryFailure _speedTransportFailure(const std::exception_ptr& error);
  static Task<void> _freshSpeedClock(SpeedRecoveryOwner owner);
  static std::shared_ptr<SpeedRecoveryJournal> _speedRecovery();
};

}  // namespace quelvo

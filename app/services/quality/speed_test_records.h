#pragma once
// What the backend says about speed tests: the measurement requests of the account and the
// share of devices that run automatic tests.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

constexpr size_t kMeasurementRequestsKept = 3;
constexpr auto kMeasurementRequestTimeout = std::chrono::seconds(10);

struct AutoSpeedTestConfig {
  bool enabled = false;
  int samplePct = 0;

  // "auto_speed_test" of a reply; anything but an enabled object is the disabled one.
  static AutoSpeedTestConfig parse(const nlohmann::json& reply);
  // "1:NN" only; anything else is the disabled one.
  static AutoSpeedTestConfig decode(const std::optional<std::string>& text);
  std::string encode() const;
  bool includes(std::string_view deviceHash) const;
};

struct MeasurementRequest {
  int64_t id = 0;
  WallTime expiresAt;
  std::optional<int64_t> serviceId;

  // At most three "speed_test" requests of a reply.
  static std::vector<MeasurementRequest> parseBody(const nlohmann::json& reply);
  static const nlohmann::json& _payload(const nlohmann::json& reply);
};

struct MeasurementRequestsArgs {
  std::optional<AccountRequestScope> accountScope;
  std::function<bool()> isCurrent;
};

class MeasurementRequestsApi {
 public:
  // GET "/measurement-requests" while a token is held; the body only while the scope and the
  // guard hold, else (or on any failure) nothing.
  static Task<std::optional<nlohmann::json>> getMeasurementRequests(
      MeasurementRequestsArgs args = {});
};

}  // namespace quelvo

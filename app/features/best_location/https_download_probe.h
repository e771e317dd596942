#pragma once
// The leased download test of one location: reserves a speed-test point for the location's
// region, downloads a 2 MiB warm-up and then up to 62 MiB for at most 15 s from it over a TLS
// session that trusts only the lease's certificate, and always releases the lease. A transport
// failure on the first point is tried once more on an alternative point. Every measurement ends
// in one DownloadMeasurement (a failure is its reason) and one event.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "features/best_location/download_measurement.h"
#include "features/best_location/speed_point_client.h"
#include "foundation/task.h"
#include "models/vpn_package_model.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/http/cancel_token.h"

namespace quelvo {

constexpr int64_t kSpeedWarmupBytes = 2097152;
constexpr int64_t kSpeedMeasuredBytes = 65011712;
constexpr auto kSpeedProgressGap = std::chrono::microseconds(149999);
constexpr int kSpeedBusyRetries = 2;
constexpr auto kSpeedBusyPause = std::chrono::seconds(2);

enum class DownloadStage { waiting, warming, downloading, releasing };

// The lease operations of the speed-test client. A refusal is a SpeedRecoveryFailure.
struct SpeedLeaseOps {
  using Point = nlohmann::json;
  std::function<Task<Point>(std::string deviceId, std::string region, CancelToken token)> reserve;
  std::function<Task<Point>(std::string deviceId, std::string region, CancelToken token,
                            std::string previousId, std::string previousToken)>
      reserveAlternative;
  std::function<Task<void>(std::string id, std::string token)> release;
  std::function<Task<std::string>()> deviceId;
  std::function<bool(int64_t expires)> grantHasTime;

  // The speed-test client's operations for one account scope and the caller's test; the device
  // id is the telemetry installation's.
  static SpeedLeaseOps defaults(AccountRequestScope scope, std::function<bool()> isCurrent);
};

struct HttpsDownloadProbeOptions {
  std::optional<AccountRequestScope> accountScope;  // captured now when absent
  std::function<bool()> isCurrent;
  // Operations left empty are the defaults for the probe's scope and test.
  SpeedLeaseOps lease;
};

class HttpsDownloadProbe {
 public:
  using Progress =
      std::function<void(DownloadStage stage, int64_t bytes, std::chrono::microseconds elapsed)>;

  explicit HttpsDownloadProbe(HttpsDownloadProbeOptions options = {});
  virtual ~HttpsDownloadProbe();
  HttpsDownloadProbe(const HttpsDownloadProbe&) = delete;
  HttpsDownloadProbe& operator=(const HttpsDownloadProbe&) = delete;

  // Never fails for a measurement problem: it becomes the reason.
  virtual Task<DownloadMeasurement> measure(VpnPackage package, Progress progress);
  // Ends the measurement in progress ("cancelled"); its lease is still released.
  virtual void cancel();

  bool busy() const;
  bool releasePending() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace quelvo

#pragma once
// Turns one signed connect answer into a running trial tunnel and one outcome: the stage and code
// of a failure, and the time the user spent on a permission prompt kept apart from the time the
// tunnel itself took. Expected failures are outcomes, never exceptions.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "features/nopay/models/nopay_json.h"
#include "features/nopay/native/nopay_native.h"

namespace quelvo {

class NopayClock;

struct NopayTunnelOutcome {
  bool ok = false;
  int64_t tunnelMs = 0;
  std::optional<std::string> errStage;  // "tunnel_start", "permission" or "handshake"
  std::optional<std::string> errCode;
  std::optional<int32_t> osCode;
  std::optional<bool> granted;
  Duration permissionWait{0};
};

class NopayTunnelStarter {
 public:
  virtual ~NopayTunnelStarter() = default;
  virtual Task<NopayTunnelOutcome> start(NopayEnvelope envelope, NopayMode mode,
                                         Duration handshakeLimit) = 0;
  // Never fails.
  virtual Task<void> stop() = 0;
};

class NativeNopayTunnelStarter : public NopayTunnelStarter {
 public:
  // Both must outlive the starter.
  NativeNopayTunnelStarter(NopayNative& native, const NopayClock& clock,
                           Duration startLimit = std::chrono::seconds(120),
                           Duration promptThreshold = std::chrono::milliseconds(2500),
                           Duration promptAllowance = std::chrono::seconds(1));

  Task<NopayTunnelOutcome> start(NopayEnvelope envelope, NopayMode mode,
                                 Duration handshakeLimit) override;
  Task<void> stop() override;

 private:
  NopayNative& native_;
  const NopayClock& clock_;
  Duration startLimit_;
  Duration promptThreshold_;
  Duration promptAllowance_;
};

}  // namespace quelvo

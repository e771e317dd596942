// The speed-test lease routes of the backend: POST "/speed-check/recoverable-lease-v1" hands out
// one point per device (409 "busy" while the device holds one), DELETE of the same path recovers
// a journalled lease, DELETE "/speed-check/lease" releases one by id and token.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quelvo::fakes {

class FakeBackend;

struct SpeedCheckPoint {
  std::string url;             // "https://A.B.C.D:19443"
  std::string certificatePem;  // the root the point's certificate chains to
};

void installSpeedCheckRoutes(FakeBackend& backend, SpeedCheckPoint point);

// The "recovery_id" a lease request must carry for its other fields; empty when they are not
// there.
std::string speedRecoveryProofOf(const nlohmann::json& leaseRequest);

}  // namespace quelvo::fakes

// The sharing records as the backend sends them: shares both ways, an invitation's preview and
// claim, a new invitation, and the speed limits of a share. Any JSON gives a record without
// failing, and a limit written back reads as the same limit.
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/service_share.h"
#include "models/share_invite_created.h"
#include "models/speed_limit.h"

using namespace quelvo;

namespace {

void checkLimit(const SpeedLimit& limit) {
  if (limit.mode != SpeedLimitMode::limit) FUZZ_CHECK(!limit.downloadKbps && !limit.uploadKbps);
  if (limit.downloadKbps) FUZZ_CHECK(*limit.downloadKbps > 0);
  if (limit.uploadKbps) FUZZ_CHECK(*limit.uploadKbps > 0);
  FUZZ_CHECK(SpeedLimit::fromJson(nlohmann::json::parse(limit.toJson().dump())) == limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;

  if (auto limit = SpeedLimit::tryParse(value)) checkLimit(*limit);
  if (auto effective = SpeedLimitValue::tryParse(value))
    FUZZ_CHECK(effective->downloadKbps || effective->uploadKbps);
  if (!value.is_object()) return 0;

  const ShareSpeedLimit limits = ShareSpeedLimit::fromJson(value);
  checkLimit(limits.guest);
  for (const auto& device : limits.devices) checkLimit(device.speedLimit);

  const IncomingShare incoming = IncomingShare::fromJson(value);
  if (incoming.speedLimits) {
    for (const auto& [id, limit] : *incoming.speedLimits) {
      FUZZ_CHECK(!id.empty());
      FUZZ_CHECK(incoming.speedLimitFor(id).has_value());
    }
  }
  const OutgoingShares outgoing = OutgoingShares::fromJson(value);
  for (const auto& share : outgoing.shares) {
    if (auto limit = share.speedLimitFor(share.serviceId)) checkLimit(*limit);
  }
  (void)SharePreview::fromJson(value);
  (void)ShareClaimResult::fromJson(value);
  (void)ShareRevokeResult::fromJson(value);
  const ShareInviteCreated created = ShareInviteCreated::fromJson(value);
  if (!jsonMember(value, "url")) FUZZ_CHECK(created.url.empty());
  return 0;
}

// Signing in through another device and the account's devices: the link start answers, the
// facts of a device that asks to be signed in, the account's sessions and the Happ subscription
// link with its devices. Any JSON reads or (the routes summary only) fails with invalid_argument,
// a link start keeps its waits within their bounds, and a Happ device writes back what it read.
#include <chrono>
#include <stdexcept>
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/account_session.h"
#include "models/device_link_info.h"
#include "models/device_link_start.h"
#include "models/happ_sub_link.h"
#include "services/my_api/link_sign_in_api.h"

using namespace quelvo;

namespace {

void checkStart(const std::optional<DeviceLinkStart>& start) {
  if (!start) return;
  FUZZ_CHECK(start->expiresIn >= kDeviceLinkMinLife);
  FUZZ_CHECK(start->interval >= kDeviceLinkMinInterval);
}

std::optional<std::chrono::milliseconds> toMs(
    const std::optional<std::chrono::system_clock::time_point>& t) {
  if (!t) return std::nullopt;
  return std::chrono::floor<std::chrono::milliseconds>(t->time_since_epoch());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;

  checkStart(LinkSignInApi::parseLoginApprovalStart(value));
  checkStart(LinkSignInApi::_parseDeviceLinkStart(value));

  const DeviceLinkInfo info = DeviceLinkInfo::fromJson(value);
  FUZZ_CHECK(info.kind == "login" || info.kind == "device");
  for (const auto& option : info.matchOptions) FUZZ_CHECK(!option.empty());
  (void)info.place();
  (void)AccountSession::fromJson(value);

  try {
    const HappSubLink link = HappSubLink::fromJson(value);
    FUZZ_CHECK(link.happUrl.empty() || !link.happDeeplink.empty());
    for (const auto& device : link.devices) {
      FUZZ_CHECK(!device.displayTitle().empty());
      const HappHwidDevice again =
          HappHwidDevice::fromJson(nlohmann::json::parse(device.toJson().dump()));
      FUZZ_CHECK(again.id == device.id && again.deviceOs == device.deviceOs &&
                 again.osVersion == device.osVersion && again.deviceModel == device.deviceModel &&
                 toMs(again.lastSeenAt) == toMs(device.lastSeenAt));
    }
    if (link.routesSummary) {
      const nlohmann::json written = link.routesSummary->toJson();
      FUZZ_CHECK(HappRoutesSummary::fromJson(written) == *link.routesSummary);
    }
  } catch (const std::invalid_argument&) {
  }
  return 0;
}

// deviceIdHeader: the telemetry device id as a header, never waiting more than 1 s.
#include "services/my_api/device_id_header.h"

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/my_api/active_services_api.h"

namespace quelvo {
namespace {

constexpr Logger kLog("API");

}  // namespace

Task<HttpHeaders> deviceIdHeader() {
  const auto source = ActiveServicesApi::servicesHooks().deviceId;
  if (!source) co_return HttpHeaders{};
  std::optional<std::string> id;
  try {
    auto asked = source();
    auto bounded = withTimeout(asked, kDeviceIdWait);
    id = co_await bounded;
  } catch (const std::exception& e) {
    kLog.debug("device id unavailable: {}", e.what());
  } catch (...) {
    rethrowIfCancelled();
    // Anything else counts as no answer too.
  }
  const std::string trimmed = id ? trimText(*id) : std::string();
  if (trimmed.empty()) co_return HttpHeaders{};
  co_return HttpHeaders{{"X-Device-ID", trimmed}};
}

}  // namespace quelvo

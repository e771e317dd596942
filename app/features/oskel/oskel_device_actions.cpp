#include "features/oskel/oskel_device_actions.h"

#include "foundation/scheduler.h"

namespace quelvo {

Task<std::optional<std::string>> readOskelVpnStatus(OskelStatusReader reader) {
  std::optional<TunnelStatus> status;
  try {
    auto reading = withTimeout(reader(), kOskelVpnStatusLimit);
    status = co_await reading;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!status) co_return std::nullopt;
  switch (*status) {
    case TunnelStatus::connected:
      co_return std::string("connected");
    case TunnelStatus::connecting:
      co_return std::string("connecting");
    case TunnelStatus::disconnected:
      co_return std::string("disconnected");
    default:
      co_return std::nullopt;
  }
}

}  // namespace quelvo

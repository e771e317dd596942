/*
 * Holds the process's one table of replaceable calls in a function-local static slot, built on
 * first use, and gives each call a default. The status read goes to MyVPN; the others answer at
 * once with an empty, absent or false result. Callers fetch the table through oskelSeams(), so
 * after a reset the next fetch gets the new one.
 */
#include "features/oskel/oskel_seams.h"

#include <memory>
#include <vector>

#include "services/my_vpn/my_vpn.h"

namespace quelvo {
namespace {

Task<TunnelStatus> oskelSeamsVpnStatus() {
  auto reading = MyVPN::status({.preserveUnknown = true});
  co_return co_await reading;
}

std::unique_ptr<OskelSeams>& oskelSeamsSlot() {
  static std::unique_ptr<OskelSeams> seams = std::make_unique<OskelSeams>();
  return seams;
}

}  // namespace

OskelSeams::OskelSeams()
    : locationSplitLoad(
          "loadLocationSplitEditor",
          [](AccountRequestScope, std::function<bool()>) { return readyTask(std::any()); }),
      vpnStatus("MyVPN::status", &oskelSeamsVpnStatus),
      connectionCheckReport("ConnectionCheck::run", [] { return readyTask(std::string()); }),
      selectedServiceId("oskelSelectedServiceIdHook", [] { return std::optional<std::string>(); }),
      switchProtocol("oskelSwitchProtocolHook",
                     [](ActiveService, VPNProtocolType, OskelProtocolSwitchArgs) {
                       return readyTask(false);
                     }) {}

void OskelSeams::resetForTest() {
  // The old table stays reachable: a running coroutine may still read it.
  static std::vector<std::unique_ptr<OskelSeams>> retired;
  // The old table is moved out before the slot is refilled; assigning first would destroy it.
  retired.push_back(std::move(oskelSeamsSlot()));
  oskelSeamsSlot() = std::make_unique<OskelSeams>();
}

OskelSeams& oskelSeams() { return *oskelSeamsSlot(); }

}  // namespace quelvo

#include "composition/free_vpn_wiring.h"

#include <nlohmann/json.hpp>

#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/free_vpn/free_vpn_error.h"

namespace quelvo {

void installFreeVpnNeighbours() {
  FreeVpnConnection::install();
  homeViewSeams().requestFreeTakeover.install(
      [] { FreeVpnConnection::requestTakeoverOnNextAllocate(); });
  homeViewSeams().freeTrack.install([](std::string name, nlohmann::json props) {
    FreeAnalytics::track(std::move(name), TelemetryProps::parse(props.dump()));
  });
  HomeSeams& home = homeSeams();
  home.freeConnectFailed.install([](std::string reason) {
    FreeAnalytics::track(free_events::kConnectFailed,
                         {{"placement", free_events::kPlacementHome}, {"reason", reason}});
  });
  home.describeFreeError.install([](std::string reason) {
    return FreeVpnError{reason, {}, {}}.describe().display();
  });
  home.savedFreeBeforePaid.install([](const FreeVpnCapabilities* capabilities) {
    return capabilities && capabilities->uiPolicy.configuredCardPosition == "before_paid";
  });
}

}  // namespace quelvo

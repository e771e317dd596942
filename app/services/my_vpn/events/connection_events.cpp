#include "services/my_vpn/events/connection_events.h"

namespace quelvo {

Task<void> ConnectionEvents::disconnected(std::string /*protocol*/,
                                          std::optional<std::string> /*serviceId*/,
                                          DisconnectSource /*source*/, bool /*split*/) {
  co_return;
}

}  // namespace quelvo

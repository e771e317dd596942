#pragma once
// Small pieces the connection event files share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/my_vpn/events/connection_events.h"

namespace quelvo::event_parts {

// The value, or JSON null.
VpnEventProps idOrNull(const std::optional<std::string>& value);

}  // namespace quelvo::event_parts

#pragma once
// What the server settings page builds for its IP family row and its protocol files row, and the
// services reload that shows a service's new IPv6 address after its IP family changed.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/ip_family_preference.h"
#include "widgets/element.h"

namespace quelvo {

// The IP family card; `ipv6Enabled` is what the page last heard (none: the service's flag).
Widget serverSettingsIpFamilyRow(const ActiveService& service, std::optional<bool> ipv6Enabled,
                                 std::function<void(const IpFamilyPreference&)> onChanged);

// The row that opens the protocol configuration files page of the service.
Widget serverSettingsProtocolFilesButton(BuildContext& context, ActiveServicePtr service);

// The service's IPv6 address (possibly none) in a fresh services list; none when the list could
// not be read or does not hold the service.
Task<std::optional<std::optional<std::string>>> liveIpv6AddressOf(std::string serviceId);

}  // namespace quelvo

#pragma once
// Whether each protocol record of a service is ready, which protocols only a reinstall of the
// server could add, and which catalogue entries lack IPv6. Pure functions; message keys are
// returned for the pages to draw.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "localization/translations.h"
#include "models/service_protocol_status.h"
#include "models/vpn_protocol_type.h"

namespace quelvo {

class ActiveService;
struct ServiceProtocol;
struct VpnProtocolDefinition;

inline constexpr std::string_view kProtocolConnectInAppKey = TrKey("protocol_connect_in_app");
inline constexpr std::string_view kProtocolExternalClientKey = TrKey("protocol_external_client");
inline constexpr std::string_view kProtocolReinstallRequiredKey =
    TrKey("protocol_status_reinstall_required");

// `type` is the record's own type.
ServiceProtocolStatus serviceProtocolStatus(const ActiveService& service, VPNProtocolType type,
                                            const ServiceProtocol& record);
// The protocol-files page's label of a record with this status.
std::string_view protocolStatusLabelKey(ServiceProtocolStatus status);
// In display order; `offered` holds wire names (`catalogAvailableIds`).
std::vector<VPNProtocolType> reinstallRequiredProtocols(const ActiveService& service,
                                                        const std::set<std::string>& offered);
// Wire names; the definitions are already canonical.
std::set<std::string> catalogAvailableIds(const std::vector<VpnProtocolDefinition>& definitions);
std::set<std::string> catalogIpv6UnsupportedIds(
    const std::vector<VpnProtocolDefinition>& definitions);

}  // namespace quelvo

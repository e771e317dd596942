#include "services/my_vpn/vpn_neighbours.h"

namespace quelvo {

Task<std::optional<QualityFinish>> TunnelQualityMonitor::finish() {
  if (!serviceId_) co_return std::nullopt;
  co_return QualityFinish{};
}

Task<VpnEventProps> TunnelQualityMonitor::connectStages() { co_return VpnEventProps::object(); }

namespace {

Task<std::string> unknownNetwork() { co_return "unknown"; }

}  // namespace

VpnNeighbours::VpnNeighbours()
    : nopayPropsFor("NopayCorrelation::propsFor",
                    [](const std::string&) { return VpnEventProps::object(); }),
      detectNetworkType("VpnDiagnostics::detectNetworkType", [] { return unknownNetwork(); }),
      newQualityMonitor("TunnelQualityMonitor::new",
                        [](QualityMonitorParts) -> std::shared_ptr<TunnelQualityMonitor> {
                          return std::make_shared<TunnelQualityMonitor>();
                        }),
      kestrixLastErrorCode(
          "kestrixLastErrorCode",
          [](const std::string&) -> std::optional<std::string> { return std::nullopt; }) {}

void VpnNeighbours::resetForTest() { resetNeighbourTable<VpnNeighbours>(); }

VpnNeighbours& vpnNeighbours() { return neighbourTable<VpnNeighbours>(); }

}  // namespace quelvo

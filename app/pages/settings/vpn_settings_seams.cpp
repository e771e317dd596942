#include "pages/settings/vpn_settings_seams.h"

#include <memory>

#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {
namespace {

Task<std::vector<std::string>> journal() { return KestrixVPNProtocol::diagnostics(); }
Task<void> clearJournal() { return KestrixVPNProtocol::clearDiagnostics(); }
Task<void> storeMode(std::string mode) { return KestrixCanary::setDiagnosticMode(std::move(mode)); }

std::unique_ptr<VpnSettingsSeams>& vpnSettingsSeamsSlot() {
  static std::unique_ptr<VpnSettingsSeams> seams;
  return seams;
}

}  // namespace

VpnSettingsSeams::VpnSettingsSeams()
    : connectForOnDemand("MyVPN::connectForOnDemand", &MyVPN::connectForOnDemand),
      kestrixDiagnostics("KestrixVPNProtocol::diagnostics", journal),
      clearKestrixDiagnostics("KestrixVPNProtocol::clearDiagnostics", clearJournal),
      setKestrixDiagnosticMode("KestrixCanary::setDiagnosticMode", storeMode) {}

VpnSettingsSeams& vpnSettingsSeams() {
  auto& s = vpnSettingsSeamsSlot();
  if (!s) s = std::make_unique<VpnSettingsSeams>();
  return *s;
}

void VpnSettingsSeams::resetForTest() {
  vpnSettingsSeamsSlot() = std::make_unique<VpnSettingsSeams>();
}

}  // namespace quelvo

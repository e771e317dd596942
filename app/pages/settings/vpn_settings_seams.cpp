#include "pages/settings/vpn_settings_seams.h"

#include <memory>

#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

Task<std::vector<std::string>> journal() { return KestrixVPNProtocol::diagnostics(); }
Task<void> clearJournal() { return KestrixVPNProtocol::clearDiagnostics(); }
Task<void> storeMode(std::string mode) { return KestrixCanary::setDiagnosticMode(std::move(mode)); }

}  // namespace

VpnSettingsSeams::VpnSettingsSeams()
    : connectForOnDemand("MyVPN::connectForOnDemand", &MyVPN::connectForOnDemand),
      kestrixDiagnostics("KestrixVPNProtocol::diagnostics", journal),
      clearKestrixDiagnostics("KestrixVPNProtocol::clearDiagnostics", clearJournal),
      setKestrixDiagnosticMode("KestrixCanary::setDiagnosticMode", storeMode) {}

VpnSettingsSeams& vpnSettingsSeams() { return processInstance<VpnSettingsSeams>(); }

void VpnSettingsSeams::resetForTest() { renewProcessInstance<VpnSettingsSeams>(); }

}  // namespace quelvo

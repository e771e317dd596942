#include "pages/settings/vpn_settings_seams.h"

#include <memory>
#include <stdexcept>

#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

Task<std::vector<std::string>> journal() { return KestrixVPNProtocol::diagnostics(); }
Task<void> clearJournal() { return KestrixVPNProtocol::clearDiagnostics(); }
// The store ends quietly when the keyring refuses it; reading the mode back tells whether the
// choice was kept, so the sheet can say so to a session without a login keyring.
Task<void> storeMode(std::string mode) {
  Task<void> storing = KestrixCanary::setDiagnosticMode(mode);
  co_await storing;
  Task<std::string> reading = KestrixCanary::diagnosticMode();
  const std::string kept = co_await reading;
  const bool forced = mode == kKestrixModeU1 || mode == kKestrixModeU2;
  if (kept != (forced ? mode : std::string(kKestrixModeAuto)))
    throw std::runtime_error("the keyring did not keep the diagnostic mode");
}

}  // namespace

VpnSettingsSeams::VpnSettingsSeams()
    : connectForOnDemand("MyVPN::connectForOnDemand", &MyVPN::connectForOnDemand),
      kestrixDiagnostics("KestrixVPNProtocol::diagnostics", journal),
      clearKestrixDiagnostics("KestrixVPNProtocol::clearDiagnostics", clearJournal),
      setKestrixDiagnosticMode("KestrixCanary::setDiagnosticMode", storeMode) {}

VpnSettingsSeams& vpnSettingsSeams() { return processInstance<VpnSettingsSeams>(); }

void VpnSettingsSeams::resetForTest() { renewProcessInstance<VpnSettingsSeams>(); }

}  // namespace quelvo

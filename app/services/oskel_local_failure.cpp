/*
 * Finds a known device error code at the start of a failure text and hands that reader to the VPN
 * engine.
 */
#include "services/oskel_local_failure.h"

#include "models/lenient_text.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"

namespace quelvo {

std::optional<std::string> oskelLocalFailureCode(const std::optional<std::string>& text) {
  const std::string trimmed = trimText(text.value_or(""));
  for (std::string_view code : kOskelLocalFailureCodes) {
    if (trimmed == code) return std::string(code);
    // The colon must follow directly: "VPN_PERMISSION_DENIED: no" matches,
    // "VPN_PERMISSION_DENIED2" does not.
    if (trimmed.size() > code.size() && trimmed.starts_with(code) && trimmed[code.size()] == ':')
      return std::string(code);
  }
  return std::nullopt;
}

void installOskelLocalFailureCode() {
  myVpnConnectNeighbours().oskelLocalFailureCode.install(
      [](const std::optional<std::string>& message) { return oskelLocalFailureCode(message); });
}

}  // namespace quelvo

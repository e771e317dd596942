#pragma once
// The tunnel the customer wants up (service, protocol, since when), kept in memory and in the
// three "vpn.desired.*" preferences, and whether the app rather than the customer stopped it.
// Every step that touches the stored wish runs on one chain, in call order.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/task.h"
#include "models/vpn_protocol_type.h"

namespace quelvo {

inline constexpr const char* kDesiredServiceIdKey = "vpn.desired.service_id";
inline constexpr const char* kDesiredProtocolKey = "vpn.desired.protocol";
inline constexpr const char* kDesiredSinceKey = "vpn.desired.since_ms";

class VpnDesiredState {
 public:
  static Task<void> remember(std::string serviceId, VPNProtocolType protocol,
                             std::function<std::optional<bool>()> stillCurrent = {});
  // True when a wish was stored.
  static Task<bool> forget(std::string reason);
  // True when the stored wish was removed because its service is not listed.
  static Task<bool> forgetUnlessListed(std::vector<std::string> listedIds);
  static Task<bool> sessionWishSurvivesOutsideStops();
  // This desktop does not restore the tunnel from the stored wish at launch: always none.
  static Task<std::optional<std::pair<VPNProtocolType, std::string>>> restoreTarget();
  static bool persists() { return true; }

  static const std::optional<std::string>& serviceId();
  static std::optional<VPNProtocolType> protocol();
  static bool sessionResumeEligible();
  // The home screen marks a stop by the app (not by the customer) while a wish is remembered.
  static void setSessionResumeEligible(bool eligible);

  static void resetForTest();
};

}  // namespace quelvo

#pragma once
// The look of each kind of service (icon and colour, shared by the group headers of the location
// sheet) and the small outlined tier badge: "EXTERNAL", "SHARED" or "FREE".
#include <optional>
#include <string>

#include "models/active_service.h"
#include "widgets/home/vpn_list_groups.h"
#include "widgets/text.h"

namespace quelvo {

struct VpnKindLook {
  IconData icon;
  Color color;
};
VpnKindLook vpnKindLook(VpnGroupKind kind);

struct VpnTierBadgeLook {
  std::string text;  // in capitals
  IconData icon;
  Color color;
  bool operator==(const VpnTierBadgeLook&) const = default;
};

class VpnTierBadge {
 public:
  // The badge a service carries: "EXTERNAL" for an external server, "SHARED" and "FREE" by its
  // tier; none for the others.
  static std::optional<VpnTierBadgeLook> lookFor(const ActiveService& service);
  static Widget forService(const ActiveService& service, bool large = false);
  // Keyed "vpn-tier-badge-" and the text.
  static Widget build(const VpnTierBadgeLook& look, bool large = false);
};

}  // namespace quelvo

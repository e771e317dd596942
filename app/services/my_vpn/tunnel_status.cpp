#include "services/my_vpn/tunnel_status.h"

#include "models/wire_name_table.h"

namespace quelvo {

namespace {

constexpr MemberNames<5> kStatusNames{"connected", "connecting", "disconnected", "disconnecting",
                                      "unknown"};

}  // namespace

std::string toString(TunnelStatus status) {
  return memberText("TunnelStatus", kStatusNames, status, "unknown");
}

std::string_view tunnelStatusMemberName(TunnelStatus status) {
  return memberName(kStatusNames, status, "unknown");
}

}  // namespace quelvo

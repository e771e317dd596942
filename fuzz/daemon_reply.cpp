// The app's daemon reply lines and the mapping of replies to tunnel status and start results:
// any line gives a reply, and every reading of it answers without failing.
#include "services/my_vpn/daemon_reply.h"

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "models/vpn_protocol_type.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/tunnel_status.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Parsed as the client parses a line; the reply copies its data.
  const nlohmann::json parsed = nlohmann::json::parse(fuzz::text(data, size), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return 0;
  const DaemonReply reply = DaemonReply::fromReplyObject(parsed);
  (void)reply.toString();
  (void)reply.dataList();
  for (VPNProtocolType type : {VPNProtocolType::quelvo, VPNProtocolType::quelvoKestrix,
                               VPNProtocolType::wireguard, VPNProtocolType::vlessXhttp}) {
    (void)toString(LinuxDaemonVPNProtocol::statusFromReply(reply, type));
  }
  if (!reply.ok()) (void)LinuxDaemonVPNProtocol::resultForRefusal(reply).toString();
  (void)LinuxDaemonVPNProtocol::resultForSessionFailure(reply).toString();
  return 0;
}

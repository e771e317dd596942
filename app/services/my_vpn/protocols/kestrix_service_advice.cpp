/*
 * Picks the message key by service: a start timeout has separate texts for shared and free, shared
 * winning when both hold, while three other keys gain one common suffix.
 */
#include "services/my_vpn/protocols/kestrix_service_advice.h"

#include "models/active_service.h"

namespace quelvo {

std::string kestrixMessageKeyForService(const std::string& key, const ActiveService& service) {
  const bool shared = service.isSharedVpn();
  const bool free = service.isFree();
  if (!shared && !free) return key;
  if (key == "kestrix_start_timeout") {
    return shared ? "kestrix_start_timeout_shared" : "kestrix_start_timeout_free";
  }
  if (key == "kestrix_start_declined" || key == "kestrix_node_not_ready" ||
      key == "kestrix_native_unavailable") {
    return key + "_kestrix_only";
  }
  return key;
}

}  // namespace quelvo

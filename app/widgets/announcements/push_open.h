#pragma once
// What a tapped notice opens, in a fixed precedence: a login approval (kept pending, never
// approved here), a VPN, a change of IP, a renewal, the support page, an announcement, then one
// sheet: the assistant's confirmation, a notice offer, a checkout notice or the text.
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/notifications/push_target.h"

namespace quelvo {

struct PushMessage {
  PushData data;
  std::optional<std::string> title, body;  // the notification part, when there is one
  std::optional<WallTime> sentAt;
};

class PushOpenFlow {
 public:
  static Task<void> open(PushMessage message);
  // A tapped local notice carrying a "push_target_v1:" envelope; reported with "local".
  static Task<void> openLocalTarget(std::string payload);
  // Puts openLocalTarget into the start-up's tap handling.
  static void install();
};

}  // namespace quelvo

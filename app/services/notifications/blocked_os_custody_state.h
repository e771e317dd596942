#pragma once
// What the blocked-site custody keeps for the process (shared by its source files only).
#include <cstdint>
#include <string>

#include "foundation/notifier.h"
#include "foundation/single_flight.h"
#include "services/notifications/blocked_os_notifications.h"

namespace quelvo {

struct BlockedOsCustodyState {
  BlockedOsReceiptPtr receipt;
  BlockedOsPendingPtr pending;
  bool installed = false;
  uint64_t installGeneration = 0;  // listeners of an earlier install do nothing
  Subscription revisionListener;
  std::string processScope;
  uint64_t serials = 0;
  SingleFlightOp<void> restore;
};

BlockedOsCustodyState& blockedOsCustody();

}  // namespace quelvo

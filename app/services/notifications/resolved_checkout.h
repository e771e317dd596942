#pragma once
// A checkout that is still open: the remembered one, or the account's first unpaid order.
#include <chrono>
#include <optional>
#include <string>

#include "services/notifications/reminder_plan.h"

namespace quelvo {

struct ResolvedCheckout {
  std::chrono::system_clock::time_point startedAt;
  std::optional<std::string> price;
  bool trial = false;
  std::string location;  // the matching order's, empty without one

  // The price trimmed and tidied; nothing when there is none.
  std::optional<std::string> displayPrice() const;
  // The plan's form: a trial carries no price.
  PendingCheckout forPlanner() const;
};

}  // namespace quelvo

#pragma once
// The checkout the purchase page opened for the signed-in owner, kept until it is paid or given
// up: it drives the checkout nudges and the notices' resume button.
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"
#include "services/notifications/reminder_account.h"

namespace quelvo {

inline constexpr const char* kPendingCheckoutKey = "notifications.pending_checkout.v1";

struct CheckoutBreadcrumb {
  std::chrono::system_clock::time_point startedAt;
  std::string kind = "store";  // "web" for a gateway checkout
  std::optional<std::string> serviceId;
  std::optional<std::string> price;
  std::optional<std::string> currency;
  bool freeTrial = false;

  nlohmann::ordered_json toJson() const;
  // Nothing without a readable "started_at".
  static std::optional<CheckoutBreadcrumb> fromJson(const nlohmann::json& value);
  bool operator==(const CheckoutBreadcrumb&) const = default;
};

// The stored document {"owner", "checkout"} read for `owner`; anything else gives nothing.
std::optional<CheckoutBreadcrumb> checkoutBreadcrumbFromStored(std::string_view text,
                                                               const std::string& owner);

class CheckoutBreadcrumbStore {
 public:
  // Each runs inside the owner's preference chain and only while the scope may store.
  static Task<void> save(CheckoutBreadcrumb breadcrumb, ReminderAccountScope scope);
  static Task<std::optional<CheckoutBreadcrumb>> load(ReminderAccountScope scope);
  static Task<void> clear(ReminderAccountScope scope);
};

}  // namespace quelvo

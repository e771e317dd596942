/*
 * Each backend call is a static function that takes the account scope it was made for and an
 * ownership test, so the class keeps no state. Both are tested again after the await, and a reply
 * for an account no longer current is dropped: the list comes back empty and the actions fail as
 * superseded. Cancelling runs through _recurringAction, while the other actions send on their own.
 */
#pragma once
// The account's recurring subscriptions: list, resubscribe, resume, quantity, cancel, reopen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/recurring_subscription.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_api/user_text.h"

namespace quelvo {

// Both parts are optional; with the default {} cancelReasonBody decides whether a body is sent at
// all.
struct CancelReasonArgs {
  std::optional<std::string> reason;
  std::optional<std::string> comment;
};

class RecurringSubscriptionApi {
 public:
  // ---- recurring subscriptions (recurring_subscription_api.cpp) ----
  static Task<std::vector<RecurringSubscription>> getRecurringSubscriptions(
      AccountRequestScope scope, OwnerTest isCurrent);
  // The data is the reply's "redirect_url".
  static Task<DataOrFailure<std::string>> resubscribeRecurringSubscription(
      int64_t id, AccountRequestScope scope, OwnerTest isCurrent);
  // Failures come back inside the result, as its message with an empty status.
  static Task<RecurringQuantityResult> resumeRecurringSubscription(int64_t id,
                                                                   AccountRequestScope scope,
                                                                   OwnerTest isCurrent);
  static Task<RecurringQuantityResult> setRecurringQuantity(int64_t id, int64_t quantity,
                                                            AccountRequestScope scope,
                                                            OwnerTest isCurrent);
  static Task<DataOrFailure<RecurringSubscription>> cancelRecurringSubscription(
      int64_t id, AccountRequestScope scope, OwnerTest isCurrent, CancelReasonArgs reason = {});
  static Task<DataOrFailure<RecurringSubscription>> _recurringAction(
      int64_t id, AccountRequestScope scope, std::string action, std::optional<nlohmann::json> body,
      OwnerTest isCurrent);
  // The data is the reply's "payment_url".
  static Task<DataOrFailure<std::string>> reopenRecurringCheckout(int64_t id,
                                                                  AccountRequestScope scope,
                                                                  OwnerTest isCurrent);
  // Gives nothing unless the body's "error_code" is "trial_quantity_limit".
  static std::optional<UserText> trialQuantityLimitFailure(const nlohmann::json& body);
};

}  // namespace quelvo

#pragma once
// The one door to a service's renewal page: every caller (home's suspended services, the purchase
// router, the recurring subscriptions, the notices) opens it here. The page itself is found by
// route, so this module never includes it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kPendingServiceRenewalKey = "pending_service_renewal_owned_v1";
inline constexpr auto kServiceRenewalPollInterval = std::chrono::milliseconds(500);

struct RenewalEnqueueOptions {
  std::optional<AccountRequestScope> accountScope;  // captured at the call when absent
  std::optional<int> preferredTermMonths;
};

struct RenewalOpenOptions {
  std::optional<AccountRequestScope> accountScope;
  std::optional<WallTime> at;
  std::optional<std::string> body;
  std::function<std::optional<bool>()> isCurrent;
  std::optional<int> preferredTermMonths;
  std::optional<std::string> title;
};

// A stored request as restore reads it.
struct PendingServiceRenewal {
  std::string id;
  bool wantsAutorenew = false;
  std::optional<int> preferredTermMonths;
  bool operator==(const PendingServiceRenewal&) const = default;
};
// The stored record of `owner`: an object of 2 to 4 entries with "id" and "owner" as strings, the
// owner not empty and equal to `owner`; none for anything else (the id's pattern is enqueue's).
std::optional<PendingServiceRenewal> readPendingServiceRenewal(std::string_view text,
                                                               const std::string& owner);

struct RenewalPageOpenOptions {
  bool forcePay = false;
  bool initialSubscribe = false;
  std::function<std::optional<bool>()> isCurrent;
};

class ServiceRenewalAction {
 public:
  // Pushes the full renewal page when the context is mounted, the scope serves the native session
  // and isCurrent is not false; completes when the page is popped.
  static Task<void> openPage(BuildContext* context, std::string serviceId,
                             std::optional<AccountRequestScope> accountScope,
                             RenewalPageOpenOptions options = {});

  // ---- the queue of requests that came before the application could show them ----
  // Keeps the newest request for the account that asked, stored under
  // kPendingServiceRenewalKey, and opens it once the root navigator and a token exist (a 500 ms
  // poll). Completes when it is stored. Without a token owner nothing is stored.
  static Task<void> enqueue(std::string serviceId, bool wantsAutorenew,
                            RenewalEnqueueOptions options = {});
  // Replays a stored request of the signed-in account; any other record stays as it is.
  static Task<void> restore();
  // The renewal sheet (the full page in automatic-renewal mode when wantsAutorenew); completes
  // when it closes.
  static Task<void> open(BuildContext* context, std::string serviceId, bool wantsAutorenew,
                         RenewalOpenOptions options = {});

  // Puts enqueue and restore into the start-up's seams.
  static void install();
  static void resetForTest();
};

}  // namespace quelvo

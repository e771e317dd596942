#pragma once
// The page where the account's recurring subscriptions are managed: every subscription (or only
// those paying for one service), the free and shared slots, the one-time services of that
// service, and the way out to the Happ settings and to every service.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/my_api/account_request_scope.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/widget.h"

namespace quelvo {

class RecurringSubscriptionPage : public StatefulWidget {
 public:
  explicit RecurringSubscriptionPage(RecurringSubscriptionPageArgs a) : args(std::move(a)) {}
  RecurringSubscriptionPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "RecurringSubscriptionPage"; }
};
Widget MakeRecurringSubscriptionPage(RecurringSubscriptionPageArgs args = {});

class PageRegistry;
// The page (for the whole account, or for one service with its arguments) under the hub's
// subscriptions route, and the retention pages.
void installRecurringSubscriptionPages(PageRegistry& pages);
// The renewal page's way to the page for one service.
void installRecurringSubscriptionNeighbours();

}  // namespace quelvo

#pragma once
// Every VPN service the account has had, past and present, grouped by status, each with its
// place, tier, dates, end reason and timeline, and the action its status allows: pay an unpaid
// order, renew or delete a stopped service, delete an unpaid order, restore a deleted service.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/service_history.h"
#include "services/my_api/account_request_scope.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/widget.h"

namespace quelvo {

class ServiceHistoryPage : public StatefulWidget {
 public:
  explicit ServiceHistoryPage(ServiceHistoryPageArgs a) : args(std::move(a)) {}
  ServiceHistoryPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ServiceHistoryPage"; }
};
Widget MakeServiceHistoryPage(ServiceHistoryPageArgs args = {});

// The status chip's translated label and colour.
struct ServiceStatusChip {
  std::string label;
  Color color;
};
ServiceStatusChip serviceStatusChip(const ServiceHistoryItem& item);
// The text of one of the known end reasons; none for any other.
std::optional<std::string> serviceEndReasonText(const std::optional<std::string>& reason);

class PageRegistry;
// The hub's tile opens it for the current account.
void installServiceHistoryPages(PageRegistry& pages);
// The suspended section's history link and the recurring page's way to every service.
void installServiceHistoryNeighbours();
// Pushes the page for that scope and test; ends when it closes.
Task<void> openServiceHistoryPage(BuildContext& context, AccountRequestScope scope,
                                  std::function<bool()> isCurrent);

}  // namespace quelvo

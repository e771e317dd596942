// The renewal page of a managed service opens this page for that one service.
#include <any>

#include "pages/recurring_subscription_page/recurring_subscription_page.h"
#include "pages/service_renewal_page/service_renewal_page.h"
#include "pages/settings/settings_seams.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

// Passes the caller's account scope and currency check on unchanged and returns whatever the
// opened page answers, so an empty optional can mean either that no page was opened or that the
// page gave no answer.
Task<std::optional<bool>> recurringFromRenewal(BuildContext* context, std::string serviceId,
                                               AccountRequestScope scope,
                                               std::function<std::optional<bool>()> isCurrent) {
  // Pushing a page needs a context to dereference, so a null one ends here with an empty answer.
  if (context == nullptr) co_return std::nullopt;
  auto pushed =
      pages().openFor<bool>(*context, kSubscriptionsPageRoute,
                            RecurringSubscriptionPageArgs{.accountScope = scope,
                                                          .isCurrent = std::move(isCurrent),
                                                          .serviceId = std::move(serviceId),
                                                          .openedFromRenewal = true});
  co_return co_await pushed;
}

}  // namespace

void installRecurringSubscriptionNeighbours() {
  // The renewal page reaches this function through the seam, so this must run before that page
  // first uses it.
  serviceRenewalPageSeams().openRecurringPage.install(recurringFromRenewal);
}

}  // namespace quelvo

#pragma once
// The suspended services on home: the notice card of the card slot, the location sheet's section
// with a row per service (renew, refresh, delete), and the sheet's loading bar and load-error card.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "services/my_api/account_request_scope.h"
#include "services/service_place.h"
#include "widgets/element.h"

namespace quelvo {

// The interface language without its deprecated codes ("in" is "id", "iw" is "he").
std::string suspendedPlaceLanguage(std::string language);
ServicePlace suspendedPlace(const SuspendedService& service);
// A copy sorted by restore date, earliest first, undated last (in their order).
std::vector<SuspendedService> sortedByRestoreDate(std::vector<SuspendedService> services);

struct SuspendedNoticeCardOptions {
  std::vector<SuspendedService> services;  // not empty
  std::function<void(SuspendedService)> onRenew;
  std::function<void()> onDismiss, onShowAll;
};
Widget SuspendedNoticeCard(SuspendedNoticeCardOptions options);

struct SuspendedServicesSectionOptions {
  std::vector<SuspendedService> services;
  bool loading = false;
  // Reloads the suspended list.
  std::function<Task<void>()> onChanged;
  std::optional<AccountRequestScope> accountScope;
  std::function<bool()> isCurrent;
};
Widget SuspendedServicesSection(SuspendedServicesSectionOptions options);

struct SuspendedServicesOptions {
  std::vector<SuspendedService> services;
  bool loading = false, loadFailed = false, hasActiveServices = false;
  std::function<void()> onRetry;
  // The account revision and token owner of the failed load.
  std::optional<int64_t> loadRevision;
  std::optional<std::string> loadOwner;
};
Widget SuspendedServices(SuspendedServicesOptions options);
// The failed load belongs to the current account and is worth showing.
bool suspendedLoadErrorShown(const SuspendedServicesOptions& o);

Widget SuspendedTierBadge(const std::string& tier);
Widget SuspendedIpChip(const std::string& address);

}  // namespace quelvo

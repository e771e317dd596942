#pragma once
// The home page's services list: the 5 s poll tick, the single-flight revalidation, one fetch and
// merge of "/services/active", the user's reload, and the first load from the services cache.
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "foundation/task.h"
#include "pages/home/free_offers_on_home.h"
#include "pages/home/home_context.h"

namespace quelvo {

constexpr auto kServicesPollInterval = std::chrono::seconds(5);
constexpr int kScheduledTicksActive = 6;
constexpr int kScheduledTicksInactive = 60;
constexpr int kFastPollsAfterCacheChange = 12;
constexpr auto kServicesFetchLimit = std::chrono::seconds(95);

class ServicesPoll {
 public:
  explicit ServicesPoll(HomeContext& context) : ctx_(context) {}

  void _servicesPollTick();
  Task<void> _revalidateActiveServersInBackground(bool force = false);
  Task<void> _fetchActiveServers(std::function<bool()> ownsAdmittedError);
  Task<ServicesRead> _readActiveServices(AccountRequestScope scope, OwnerTest isCurrent);
  Task<void> _loadActiveServers();
  void _seedFromPrimedCache();
  Task<void> _refreshActiveServers();
  void _servicesFailedForPurchase();
  // Same length and, position by position, the same JSON text.
  static bool _sameServices(const ActiveServiceList& a, const ActiveServiceList& b);

  // Dispose: the fetch still waiting for its answer fails with "disposed".
  void failPendingFetch();

 private:
  Task<void> _revalidationLoop(Completer<void> done, std::function<bool()> owns);
  std::function<bool()> ownsAdmittedErrorNow();
  void showCachedList(const ActiveServiceList& cached);
  // The shown services without a configured protocol, read again only when the list changed: the
  // tick runs every 5 s and an account may hold thousands.
  const std::set<std::string>& provisioningIds();

  HomeContext& ctx_;
  ActiveServiceList provisioningOf_;
  std::set<std::string> provisioning_;
};

}  // namespace quelvo

#pragma once
// The process-wide memory of the account's services list: in memory with the account revision it
// belongs to, and in "active_services_cache.json" (or the keyring entry "active_services_cache"
// when there is no support directory), so that a start shows the last services at once.
//
// The stored copy carries the token owner it was saved under and is used only for that owner: a
// switch between saved accounts must never show (or connect) the previous account's services.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"

namespace quelvo {

inline constexpr const char* kActiveServicesCacheFile = "active_services_cache.json";
inline constexpr const char* kActiveServicesCacheKey = "active_services_cache";

struct CachedActiveServices {
  ActiveServiceList services;
};

struct ServicesRefreshArgs {
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;  // none counts as yes
};

class ActiveServicesCacheService {
 public:
  // Memory at once, then the stored form. Never fails.
  static Task<void> save(ActiveServiceList services);
  // The stored list of the current token owner, or none. Never fails.
  static Task<std::optional<CachedActiveServices>> getCached();
  // Fills memory from storage (a non-empty list only).
  static Task<void> prime();
  static const std::optional<ActiveServiceList>& lastKnown();
  static std::optional<int64_t> lastKnownRevision();
  // lastKnown while the account revision is the one it was set under.
  static std::optional<ActiveServiceList> lastKnownForCurrentAccount();

  // The fresh list with protocol-less plain records replaced by their previous ones.
  static ActiveServiceList reconcile(const ActiveServiceList& fresh,
                                     const ActiveServiceList& previous);
  static bool isResponseDegraded(const ActiveServiceList& fresh,
                                 const CachedActiveServices& cached);

  // Moves the epoch, tells the listeners and empties the configuration cache, each step only while
  // the scope and the caller's test hold.
  static Task<void> requestRefresh(ServicesRefreshArgs args = {});
  static Task<void> invalidateAfterReinstallOrChangeLocation(std::string serviceId,
                                                             ServicesRefreshArgs args = {});
  // Sign-out: forgets memory, file, keyring entry and the configuration cache.
  static Task<void> clear();

  // Moved by every refresh, invalidation and clear; configuration requests drop their result when
  // it moved under them.
  static int64_t configurationGeneration();
  static const ValueNotifier<int64_t>& refreshRequests();

  static void resetForTest();
};

}  // namespace quelvo

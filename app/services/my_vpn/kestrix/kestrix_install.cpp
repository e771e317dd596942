#include "services/my_vpn/kestrix/kestrix_install.h"

#include <string>

#include "services/my_api/my_api.h"
#include "services/my_vpn/kestrix/kestrix_identity_store.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"

namespace quelvo {

namespace {

// The always-on profile of other platforms needs no forgetting here, so the cache and the
// identity go at once.
Task<void> forgetKestrixIdentity() {
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  Task<void> clearing = KestrixProfileCache::invalidateAll();
  co_await clearing;
  if (owner.empty()) co_return;
  Task<void> forgetting = KestrixIdentityStore::forget(owner);
  co_await forgetting;
}

}  // namespace

void installKestrixStores() {
  MyAPI::sessionSeams().forgetKestrixIdentity = &forgetKestrixIdentity;
}

}  // namespace quelvo

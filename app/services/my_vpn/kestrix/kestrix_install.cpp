#include "services/my_vpn/kestrix/kestrix_install.h"

#include <string>

#include "services/my_api/kestrix_api.h"
#include "services/my_vpn/kestrix/kestrix_api_seams.h"
#include "services/my_vpn/kestrix/kestrix_identity_store.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"

namespace quelvo {

namespace {

Task<void> invalidateProfiles() { return KestrixProfileCache::invalidateAll(); }
Task<void> forgetIdentity(std::string owner) {
  return KestrixIdentityStore::forget(std::move(owner));
}
Task<std::optional<std::string>> features(std::string serviceId, std::string deviceId) {
  return KestrixApi::kestrixFeatures(std::move(serviceId), std::move(deviceId));
}
Task<void> loadPorts(std::string serviceId) {
  return KestrixApi::loadKestrixPortDistribution(std::move(serviceId));
}

}  // namespace

// The always-on profile of other platforms needs no forgetting here: that seam stays empty.
void installKestrixStores() {
  auto& seams = KestrixApi::identitySeams();
  seams.invalidateProfileCache = &invalidateProfiles;
  seams.forgetIdentity = &forgetIdentity;
  auto& api = kestrixApiSeams();
  api.kestrixFeatures = &features;
  api.loadKestrixPortDistribution = &loadPorts;
  api.getKestrixCustomCarrierPortsForEngine = &KestrixApi::getKestrixCustomCarrierPortsForEngine;
  // Enrolments the app makes itself tell the attempt report which port they were given.
  KestrixApi::enrolmentHooks().rememberEnrolled = &KestrixAttemptFacts::rememberEnrolled;
}

}  // namespace quelvo

#pragma once
// Ties the trial to the rest of the app before any trial screen exists: the process-wide trial
// singletons, the sign-in binding headers, the trial's door bases as extra bases of the main
// API client, and the watch that forgets the cached offer when the account changes.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "features/nopay/api/nopay_bases.h"
#include "features/nopay/doors/nopay_door_list.h"
#include "features/nopay/identity/nopay_identity.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/offer/nopay_offer_cache.h"
#include "foundation/task.h"

namespace quelvo {

class NopayBoot {
 public:
  using BindingHook = std::function<Task<std::map<std::string, std::string>>()>;

  // Once per process; later calls change nothing.
  static void install();
  static bool installed();

  // Created on first use, kept for the process.
  static NopayDoorList& doors();
  static std::shared_ptr<NopayDoorList> sharedDoors();
  static NopayEndpoints& endpoints();
  static NopayInstallKey& installKey();
  static NopayOfferCache& offerCache();
  static NopayTrialStore& trialStore();

  // Empty until `install`; the sign-in interceptor asks it for headers.
  static BindingHook& signInBindingHook();

  // "" signed out, the token's owner, or "?" for a token that names none.
  static std::string accountKey();
  // Clears the cached offer whenever the account key changes.
  static void watchAccount(NopayOfferCache& cache, std::function<std::string()> accountKey);

  // Tests: a process that has not installed yet (the old state is kept alive).
  static void resetForTest();

  struct State;
};

}  // namespace quelvo

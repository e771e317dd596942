#include "features/nopay/boot/nopay_boot.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "features/nopay/boot/nopay_binding_headers.h"
#include "foundation/notifier.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"

namespace quelvo {

struct NopayBoot::State {
  bool installed = false;
  std::shared_ptr<NopayDoorList> doors;
  std::unique_ptr<NopayEndpoints> endpoints;
  std::unique_ptr<NopayInstallKey> installKey;
  std::unique_ptr<NopayOfferCache> offerCache;
  std::unique_ptr<NopayTrialStore> trialStore;
  std::unique_ptr<NopayBindingHeaders> binding;
  BindingHook signInBinding;
  std::string lastAccountKey;
  Subscription accountWatch;
};

namespace {

std::shared_ptr<NopayBoot::State>& nopayBootState() {
  static auto state = std::make_shared<NopayBoot::State>();
  return state;
}

std::optional<std::vector<std::string>> nopayBootDoorUrls(const std::vector<NopayBase>& bases) {
  std::vector<std::string> out;
  for (const auto& base : bases) {
    if (base.via == NopayVia::door) out.push_back(base.url);
  }
  return out;
}

Task<void> nopayBootLoadDoors(std::shared_ptr<NopayDoorList> doors) {
  try {
    Task<void> loading = doors->load();
    co_await loading;
  } catch (const std::exception&) {
    // The runtime loads the list again before it needs it.
  }
}

}  // namespace

std::shared_ptr<NopayDoorList> NopayBoot::sharedDoors() {
  auto& s = *nopayBootState();
  if (!s.doors) s.doors = std::make_shared<NopayDoorList>();
  return s.doors;
}

NopayDoorList& NopayBoot::doors() { return *sharedDoors(); }

NopayEndpoints& NopayBoot::endpoints() {
  auto& s = *nopayBootState();
  if (!s.endpoints) {
    s.endpoints = std::make_unique<NopayEndpoints>(
        NopayEndpoints::of(NopayEndpoints::configuredBases(), sharedDoors()));
  }
  return *s.endpoints;
}

NopayInstallKey& NopayBoot::installKey() {
  auto& s = *nopayBootState();
  if (!s.installKey) s.installKey = std::make_unique<NopayInstallKey>();
  return *s.installKey;
}

NopayOfferCache& NopayBoot::offerCache() {
  auto& s = *nopayBootState();
  if (!s.offerCache) s.offerCache = std::make_unique<NopayOfferCache>();
  return *s.offerCache;
}

NopayTrialStore& NopayBoot::trialStore() {
  auto& s = *nopayBootState();
  if (!s.trialStore) s.trialStore = std::make_unique<NopayTrialStore>();
  return *s.trialStore;
}

NopayBoot::BindingHook& NopayBoot::signInBindingHook() { return nopayBootState()->signInBinding; }

bool NopayBoot::installed() { return nopayBootState()->installed; }

std::string NopayBoot::accountKey() {
  if (!MyAPI::auth()) return "";
  return MyAPI::accountKey().value_or("?");
}

void NopayBoot::install() {
  auto& s = *nopayBootState();
  if (s.installed) return;
  s.installed = true;
  NopayTrialStore& store = trialStore();
  NopayOfferCache& cache = offerCache();
  NopayInstallKey& key = installKey();
  s.binding = std::make_unique<NopayBindingHeaders>(store, cache, key);
  NopayBindingHeaders* binding = s.binding.get();
  s.signInBinding = [binding] { return binding->forAuth(); };
  NopayEndpoints* trial = &endpoints();
  ApiEndpoint::regularDoorBases() = [trial] {
    return nopayBootDoorUrls(trial->regularCandidates());
  };
  ApiEndpoint::allDoorBases() = [trial] { return nopayBootDoorUrls(trial->candidates()); };
  ApiEndpoint::fallbackDoorBases() = [trial] {
    return nopayBootDoorUrls(trial->fallbackDoorCandidates());
  };
  auto loading = nopayBootLoadDoors(sharedDoors());
  spawn(loading, "nopay boot doors");
  watchAccount(cache, [] { return accountKey(); });
}

void NopayBoot::watchAccount(NopayOfferCache& cache, std::function<std::string()> key) {
  auto state = nopayBootState();
  state->lastAccountKey = key();
  std::weak_ptr<State> weak = state;
  NopayOfferCache* offers = &cache;
  state->accountWatch = MyAPI::accountRevision().addListener([weak, offers, key] {
    auto s = weak.lock();
    if (!s) return;
    std::string now = key();
    if (now == s->lastAccountKey) return;
    s->lastAccountKey = std::move(now);
    auto clearing = offers->clearOffer();
    spawn(clearing, "nopay offer clear");
  });
}

void NopayBoot::resetForTest() {
  static std::vector<std::shared_ptr<State>> retired;
  retired.push_back(nopayBootState());
  nopayBootState() = std::make_shared<State>();
}

}  // namespace quelvo

#pragma once
// The trial offer for this installation, as a guest or under the signed-in account: loaded from
// the cache or the trial backend, refusals that come as errors turned into refusal offers, the
// exposure logged at most once a day, the store price lookup started for store routes, and
// every state tied to the account generation it was loaded for.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/identity/nopay_identity.h"
#include "features/nopay/models/nopay_error.h"
#include "features/nopay/offer/nopay_offer_cache.h"
#include "features/nopay/store/nopay_store_prices.h"
#include "foundation/lifetime.h"

namespace quelvo {

struct NopayDisclosure {
  NopayPriceState priceState = NopayPriceState::missing;
  int64_t priceAgeH = 0;
  int64_t waitMs = 0;
  std::string priceCurrency;
  std::string priceOne;
  bool trialAvailable = false;
  bool pairShown = false;

  // "price_one" cut to its first 16 characters.
  NopayOrderedJson eventProps() const;
};

struct NopayOfferState {
  std::optional<NopayOffer> offer;
  NopayCardState card = NopayCardState::hidden;
  std::optional<PriceHint> hint;
  bool fresh = false;
  std::optional<NopayCachedPrice> cachedPrice;
  // Owned by the holder of the state, who disposes it.
  std::shared_ptr<NopayStorePriceHandle> storePrice;
  std::optional<NopayError> error;
  int64_t scope = 0;

  std::optional<NopayPriceInputs> priceInputs(std::string store, std::string countryCode = {},
                                              bool applePayAvailable = false) const;
  std::optional<NopayDisclosure> disclosure(WallTime now, std::string store) const;
};

// Lives for the process (the trial runtime makes one); its work borrows it, so work still waiting
// when it goes ends there, as cancelled (BrokenPromise), touching nothing of it.
class NopayOfferService {
 public:
  using AccountKey = std::function<std::string()>;
  using RecheckListener = std::function<void(NopayOfferState)>;

  NopayOfferService(NopayObservedApi& api, NopayOfferCache& cache, NopayInstallKey& installKey,
                    NopayEventSink& feed, NopayStorePrices& prices, AccountKey accountKey,
                    int64_t build);
  NopayOfferService(const NopayOfferService&) = delete;
  NopayOfferService& operator=(const NopayOfferService&) = delete;

  Task<NopayOfferState> load(bool force = false);
  int64_t accountScope();
  bool isCurrent(const NopayOfferState& state);
  Task<void> forgetOffer();
  void setRecheckListener(RecheckListener listener) { recheckListener_ = std::move(listener); }
  // A background recheck runs.
  bool rechecking() const { return recheck_.has_value(); }

 private:
  struct Account {
    std::string key;
    int64_t generation = 0;
  };
  Account _account();
  Task<NopayOfferState> _fetch(Account account);
  Task<NopayOfferState> _fetchOnce(Account account);
  Task<NopayOfferState> _finish(NopayOffer offer, bool cached, int64_t generation);
  Task<void> _exposure(NopayOffer offer, bool cached);
  Task<void> _recheckInBackground();
  static std::optional<NopayOffer> _refusalFor(const NopayError& error);
  static NopayOffer _refusal(NopayOfferReason reason);
  static NopayOfferState _discarded(int64_t generation);

  struct InFlight {
    std::string key;
    int64_t generation = 0;
    Task<NopayOfferState> task;
    int64_t id = 0;
  };

  NopayObservedApi& api_;
  NopayOfferCache& cache_;
  NopayInstallKey& installKey_;
  NopayEventSink& feed_;
  NopayStorePrices& prices_;
  AccountKey accountKey_;
  int64_t build_ = 0;
  std::optional<std::string> lastKey_;
  int64_t generation_ = 0;
  RecheckListener recheckListener_;
  std::optional<Task<void>> recheck_;
  std::optional<InFlight> inFlight_;
  int64_t nextFetchId_ = 0;
  LifetimeGuard guard_;
};

}  // namespace quelvo

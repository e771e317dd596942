#pragma once
// The price of a store-route offer: the last hint remembered, and the lookup of the store's own
// price texts. This desktop has no app store, so a lookup shows the store price remembered on
// this installation, or reports it missing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/models/nopay_offer.h"
#include "features/nopay/state/nopay_clock.h"
#include "features/nopay/store/nopay_price.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kNopayStorePriceKey = "nopay_store_price_last";

struct NopayCachedPrice {
  PriceHint hint;
  WallTime savedAt;
  // Whole hours since the save, truncated; never negative.
  int64_t ageHours(WallTime now) const;
};

struct NopayStorePriceResult {
  NopayPriceState state = NopayPriceState::skeleton;
  std::optional<std::string> one;
  std::optional<std::string> pair;
  bool trialAvailable = false;
  int64_t waitMs = 0;
  bool operator==(const NopayStorePriceResult&) const = default;
};

// The remembered store price texts; each is none unless a non-empty text.
struct NopayStoreCachedPair {
  std::optional<std::string> one;
  std::optional<std::string> pair;
};

// The live side of one lookup; whoever holds the offer state owns it and disposes it.
class NopayStorePriceHandle {
 public:
  NopayStorePriceHandle();
  const ValueNotifier<NopayStorePriceResult>& value() const { return value_; }
  // The first final result; never completes for a handle disposed first.
  Task<NopayStorePriceResult> settled() const { return settled_.future(); }
  bool disposed() const { return disposed_; }
  // Cancels the timers; nothing is published afterwards.
  void dispose();

  void _publish(const NopayStorePriceResult& result);
  void _settle(const NopayStorePriceResult& result);
  void _keepTimer(NopayCancelPtr timer) { timers_.push_back(std::move(timer)); }
  void _cancelTimers();

 private:
  ValueNotifier<NopayStorePriceResult> value_;
  Completer<NopayStorePriceResult> settled_;
  std::vector<NopayCancelPtr> timers_;
  bool disposed_ = false;
};

class NopayStorePrices {
 public:
  // The store's answer for a hint, or none; given the remembered pair and the elapsed time.
  using Query = std::function<Task<std::optional<NopayStorePriceResult>>(
      PriceHint hint, NopayStoreCachedPair cached, std::function<int64_t()> elapsedMs)>;

  NopayStorePrices(Query query, const NopayClock& clock,
                   Duration firstWait = std::chrono::seconds(1),
                   Duration finalWait = std::chrono::seconds(10));
  virtual ~NopayStorePrices() = default;

  // Returned at once; the lookup runs on.
  virtual std::shared_ptr<NopayStorePriceHandle> begin(PriceHint hint);

  static Task<NopayStoreCachedPair> _readCached();
  static Task<void> _writeCached(std::optional<std::string> one, std::optional<std::string> pair,
                                 NopayStoreCachedPair cached);

 private:
  static Task<void> _run(Query query, const NopayClock* clock, PriceHint hint,
                         std::shared_ptr<NopayStorePriceHandle> handle,
                         std::chrono::microseconds start, Duration firstWait, Duration finalWait);

  Query query_;
  const NopayClock& clock_;
  Duration firstWait_;
  Duration finalWait_;
};

// The store query over the app's store client (which fails at once on this desktop); a store
// trial is offered only where checkout trials are allowed.
NopayStorePrices::Query nopayLiveStoreQuery();
// The only live instance: the app's store, 1 s and 10 s.
std::unique_ptr<NopayStorePrices> liveNopayStorePrices(const NopayClock& clock);

}  // namespace quelvo

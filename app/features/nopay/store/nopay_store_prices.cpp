/*
 * Finds the price texts for a store offer and reports them through a handle the caller gets at
 * once. A detached coroutine reads the remembered pair, shows it if there is one, and asks the
 * query while timers cover a slow answer. A usable answer is stored in prefs before it is
 * published; without one the remembered pair or a missing result closes the lookup. The handle can
 * be disposed at any moment, so the coroutine checks it again after its waits.
 */
#include "features/nopay/store/nopay_store_prices.h"

#include <exception>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/saturating.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_purch/my_purch.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

// A missing key, a value that is not a string and an empty string all read as no price, so a
// damaged entry never shows as a blank one.
std::optional<std::string> nopayStoreText(const NopayJson& value, const char* key) {
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

NopayStorePriceResult nopayStoreCachedResult(const NopayStoreCachedPair& c) {
  return {NopayPriceState::cached, c.one, c.pair, false, 0};
}

}  // namespace

// A clock set back after the save gives a negative difference: -90 minutes truncates to -1 and
// returns 0, while 119 minutes returns 1.
int64_t NopayCachedPrice::ageHours(WallTime now) const {
  const auto hours =
      std::chrono::duration_cast<std::chrono::hours>(saturatingSince(now, savedAt)).count();
  return hours < 0 ? 0 : hours;
}

NopayStorePriceHandle::NopayStorePriceHandle() : value_(NopayStorePriceResult{}) {}

void NopayStorePriceHandle::dispose() {
  disposed_ = true;
  _cancelTimers();
}

void NopayStorePriceHandle::_publish(const NopayStorePriceResult& result) {
  if (disposed_) return;
  value_.setValue(result);
}

void NopayStorePriceHandle::_settle(const NopayStorePriceResult& result) {
  if (disposed_) return;
  settled_.complete(result);
}

// The list is emptied before the first cancel, so a call that came back here from a cancel would
// find nothing left to cancel twice.
void NopayStorePriceHandle::_cancelTimers() {
  auto timers = std::move(timers_);
  timers_.clear();
  for (auto& timer : timers) timer->cancel();
}

NopayStorePrices::NopayStorePrices(Query query, const NopayClock& clock, Duration firstWait,
                                   Duration finalWait)
    : query_(std::move(query)), clock_(clock), firstWait_(firstWait), finalWait_(finalWait) {}

std::shared_ptr<NopayStorePriceHandle> NopayStorePrices::begin(PriceHint hint) {
  auto handle = std::make_shared<NopayStorePriceHandle>();
  // The static _run gets its own copies of the query and the waits, so a lookup may outlive this
  // object. The clock goes by address and must live until the lookup ends. The start is taken
  // here, so the prefs read counts towards the elapsed time.
  auto running =
      _run(query_, &clock_, std::move(hint), handle, clock_.monotonic(), firstWait_, finalWait_);
  spawn(running, "nopay store price");
  return handle;
}

Task<NopayStoreCachedPair> NopayStorePrices::_readCached() {
  NopayStoreCachedPair out;
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    const auto text = prefs->getString(kNopayStorePriceKey);
    if (!text) co_return out;
    const NopayJson value = parseJsonBounded(*text);
    if (!value.is_object()) co_return out;
    out.one = nopayStoreText(value, "one");
    out.pair = nopayStoreText(value, "pair");
  } catch (const std::exception&) {
    // Drops a text read before the throw, so a failed read gives no pair rather than half of one.
    out = {};
  }
  co_return out;
}

Task<void> NopayStorePrices::_writeCached(std::optional<std::string> one,
                                          std::optional<std::string> pair,
                                          NopayStoreCachedPair cached) {
  try {
    // A text the store did not give keeps its remembered value: a new one of "5" without a pair,
    // over a cached "4" and "7", stores "5" and "7".
    const auto oneText = one ? one : cached.one;
    const auto pairText = pair ? pair : cached.pair;
    NopayOrderedJson value = NopayOrderedJson::object();
    value["one"] = nopayOrNull(oneText);
    value["pair"] = nopayOrNull(pairText);
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    Task<bool> writing = prefs->setString(kNopayStorePriceKey, value.dump());
    co_await writing;
  } catch (const std::exception&) {
    // The remembered price is a convenience; the next answer writes it again.
  }
}

Task<void> NopayStorePrices::_run(Query query, const NopayClock* clock, PriceHint hint,
                                  std::shared_ptr<NopayStorePriceHandle> handle,
                                  std::chrono::microseconds start, Duration firstWait,
                                  Duration finalWait) {
  Task<NopayStoreCachedPair> reading = _readCached();
  const NopayStoreCachedPair c = co_await reading;
  if (handle->disposed()) co_return;
  // Shared with both timer callbacks and set when the query ends, so that a timer firing after
  // that does not cover the answer.
  auto done = std::make_shared<bool>(false);
  // The handle keeps the timers, so callbacks holding it strongly could keep it alive through its
  // own list.
  std::weak_ptr<NopayStorePriceHandle> weak = handle;
  RealNopayScheduler timers;
  if (!c.one) {
    handle->_keepTimer(timers.once(firstWait, [weak, done] {
      auto h = weak.lock();
      if (!h || *done || h->disposed()) return;
      // The 1000 is a fixed figure equal to the default firstWait in milliseconds; it does not
      // follow the argument.
      h->_publish({NopayPriceState::missing, std::nullopt, std::nullopt, false, 1000});
    }));
  } else {
    handle->_publish(nopayStoreCachedResult(c));
  }
  // Closes the wait but not the lookup: done stays false, so a store answer that comes later is
  // still published over this result.
  handle->_keepTimer(timers.once(finalWait, [weak, done, c] {
    auto h = weak.lock();
    if (!h || *done || h->disposed()) return;
    const NopayStorePriceResult r =
        c.one ? nopayStoreCachedResult(c)
              : NopayStorePriceResult{NopayPriceState::missing, std::nullopt, std::nullopt, false,
                                      10000};
    h->_publish(r);
    h->_settle(r);
  }));
  const auto elapsedMs = [clock, start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock->monotonic() - start)
        .count();
  };
  std::optional<NopayStorePriceResult> r;
  try {
    Task<std::optional<NopayStorePriceResult>> asking = query(hint, c, elapsedMs);
    r = co_await asking;
  } catch (const std::exception&) {
    // A query that throws counts as one that gave no answer.
    r.reset();
  }
  *done = true;
  handle->_cancelTimers();
  if (handle->disposed()) co_return;
  NopayStorePriceResult out;
  if (r && r->one) {
    // _writeCached swallows standard exceptions, so a failed save does not cost the caller the
    // price. What is published is the query's own result, without the remembered pair filled in.
    Task<void> remembering = _writeCached(r->one, r->pair, c);
    co_await remembering;
    if (handle->disposed()) co_return;
    out = *r;
  } else if (!c.one) {
    out = {NopayPriceState::missing, std::nullopt, std::nullopt, false, elapsedMs()};
  } else {
    out = nopayStoreCachedResult(c);
  }
  // Published before settling, so whoever waits on settled() finds value() already up to date.
  handle->_publish(out);
  handle->_settle(out);
}

NopayStorePrices::Query nopayLiveStoreQuery() {
  // The lambda captures nothing, so its coroutine does not need the lambda object to stay alive
  // while it is suspended.
  return [](PriceHint hint, NopayStoreCachedPair,
            std::function<int64_t()> elapsedMs) -> Task<std::optional<NopayStorePriceResult>> {
    StoreClient& store = MyPurch::iap();
    Task<bool> checking = store.isAvailable();
    const bool available = co_await checking;
    if (!available || !hint.storeProducts) co_return std::nullopt;
    std::vector<std::string> ids{hint.storeProducts->one};
    if (hint.storeProducts->pair) ids.push_back(*hint.storeProducts->pair);
    Task<StoreProductQuery> querying = store.queryProductDetails(ids);
    const StoreProductQuery answer = co_await querying;
    NopayStorePriceResult out;
    // Products are matched by id, so the order of the answer does not matter, and an empty price
    // is passed over.
    for (const auto& product : answer.found) {
      if (product.id == hint.storeProducts->one && !product.price.empty()) out.one = product.price;
      if (hint.storeProducts->pair && product.id == *hint.storeProducts->pair &&
          !product.price.empty()) {
        out.pair = product.price;
      }
    }
    // A price for the pair alone is no answer; _run also requires one.
    if (!out.one) co_return std::nullopt;
    out.state = NopayPriceState::fresh;
    out.trialAvailable = hint.trialAvailable && TrialAtCheckout::allowed();
    out.waitMs = elapsedMs();
    co_return out;
  };
}

std::unique_ptr<NopayStorePrices> liveNopayStorePrices(const NopayClock& clock) {
  return std::make_unique<NopayStorePrices>(nopayLiveStoreQuery(), clock);
}

}  // namespace quelvo

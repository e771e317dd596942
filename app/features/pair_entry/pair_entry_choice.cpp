/*
 * Turns an exit's entry options into what the choice page shows and orders: refusal texts, period
 * and price labels, the package for a paid entry, and the page's state. The state starts from the
 * options' initial kind, lets `select` change it, and runs a free order through `orderFree` with
 * the operation id drawn in the constructor. A paid entry is not ordered here, only described as a
 * `VpnPackage`. A free order that succeeds ends with a forced refetch of the exit's options, so
 * the cached options follow the order.
 */
#include "features/pair_entry/pair_entry_choice.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "features/pair_entry/pair_entry_watch.h"
#include "localization/translations.h"
#include "services/my_api/pair_entry_api.h"

namespace quelvo {

std::string pairEntryUnavailableText(const std::optional<std::string>& reason) {
  if (reason == "free_quota_exhausted")
    return std::string(TrKey("pe_unavail_free_quota_exhausted"));
  if (reason == "shared_no_seats") return std::string(TrKey("pe_unavail_shared_no_seats"));
  if (reason == "no_ru_node") return std::string(TrKey("pe_unavail_no_ru_node"));
  if (reason == "free_node_unavailable")
    return std::string(TrKey("pe_unavail_free_node_unavailable"));
  if (reason == "entry_exists") return std::string(TrKey("pe_unavail_entry_exists"));
  if (reason == "kestrix_required") return std::string(TrKey("pe_unavail_kestrix_required"));
  return std::string(TrKey("pe_unavail_generic"));
}

// Null stands for a request that brought no result. It gets the general text, as does a refusal
// that has another code or gives no reason.
std::string pairEntryOrderError(const EntryOrderResult* result) {
  if (result != nullptr && result->code == "kind_unavailable" && result->reason)
    return pairEntryUnavailableText(result->reason);
  return std::string(TrKey("pe_order_error"));
}

std::string pairEntryPeriodLabel(const EntryOption& option) {
  // The year is tested before the term, so a yearly option reads as per year whatever its term.
  // With another period, a term of 3 puts "3" into the months text.
  if (option.period == "year") return tr("pe_per_year");
  if (option.term > 1) return trArgs("pe_per_months", {std::to_string(option.term)});
  return tr("pe_per_month");
}

std::optional<EntryMoney> pairEntryShownPrice(const EntryOption& option) {
  // A promotion marked as applied but without a price of its own falls through to the list price.
  if (option.promo.applied && option.promo.price) return option.promo.price;
  return option.price;
}

bool pairEntryPriceIsFree(const std::optional<EntryMoney>& price) {
  return !price || price->amountMinor == 0;
}

const EntryRegion* pairEntryFirstAvailableRegion(const EntryOption& option) {
  for (const auto& r : option.regions) {
    if (r.available) return &r;
  }
  return nullptr;
}

PairEntryRandom& pairEntryRandom() {
  static PairEntryRandom draw = [](uint32_t upperBound) {
    // libsodium has to be initialised before its first draw. Repeated calls are allowed and return
    // 1, so only a negative result means failure.
    if (sodium_init() < 0) return uint32_t{0};
    return randombytes_uniform(upperBound);
  };
  return draw;
}

std::string newEntryOperationId(WallTime now) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  // The bound 1u << 30 is 1073741824 and is itself excluded. A clock 2 s past the epoch and a draw
  // of 7 give "pe-2000000-7".
  return "pe-" + std::to_string(micros) + "-" + std::to_string(pairEntryRandom()(1u << 30));
}

VpnPackage pairEntryPackage(const EntryOption& option, const std::optional<std::string>& region) {
  const EntryRegion* chosen = nullptr;
  for (const auto& r : option.regions) {
    if (region && r.region == *region) {
      chosen = &r;
      break;
    }
  }
  // A region id that the option does not list falls back to the first region, just as no id does.
  // With no regions at all `chosen` stays null and the default names below apply.
  if (chosen == nullptr && !option.regions.empty()) chosen = &option.regions.front();

  VpnPackage p;
  p.id = option.order && option.order->groupId && !option.order->groupId->empty()
             ? *option.order->groupId
             : "RU";
  p.names = {VpnNameModel{"ru", chosen ? chosen->nameRu : "Россия"},
             VpnNameModel{"en", chosen ? chosen->nameEn : "Russia"}};
  p.cityNames = p.names;
  std::string location;
  // The order's own region goes before the chosen one, which gives only the names in that case.
  // With neither, the location stays empty.
  if (option.order && option.order->region)
    location = *option.order->region;
  else if (chosen != nullptr)
    location = chosen->region;
  p.location = location;
  p.rawCityId = location;
  Pricing pricing;
  if (option.order) pricing.id = pricing.pricingId = option.order->pricingId;
  if (option.price) {
    pricing.price = option.price->amount;
    pricing.currency = option.price->currency;
  }
  pricing.term = std::to_string(option.term);
  pricing.period = option.period;
  p.pricing = {pricing};
  p.ready = 1;
  p.queue = 0;
  p.ruWarning = false;
  return p;
}

// Members are initialised in the order of their declaration, so `options_` is filled before
// `kind_` reads it. The parameter is already moved from by then.
PairEntryChoiceState::PairEntryChoiceState(EntryOptions options)
    : options_(std::move(options)),
      kind_(options_.initialKind()),
      operationId_(newEntryOperationId(scheduler().wallNow())) {}

void PairEntryChoiceState::select(EntryKind kind) {
  const EntryOption* option = options_.option(kind);
  // A refused kind leaves the choice and its error as they were and wakes no listener.
  if (option == nullptr || !option->available) return;
  kind_ = kind;
  errorKey_.reset();
  notifyListeners();
}

bool PairEntryChoiceState::canSubmit() const {
  const EntryOption* option = chosen();
  return option != nullptr && option->available && !busy_;
}

std::string PairEntryChoiceState::actionLabel(bool store) const {
  // The free kind is tested first, so its label is the same with or without a store.
  if (kind_ == EntryKind::free) return tr("pe_free_activate");
  if (store) return tr("pe_store_buy");
  const EntryOption* option = chosen();
  const auto price = option ? pairEntryShownPrice(*option) : std::nullopt;
  return trArgs("pe_pay_button", {price ? price->label() : std::string()});
}

Task<bool> PairEntryChoiceState::orderFree() {
  if (kind_ != EntryKind::free || !canSubmit()) co_return false;
  // This copy of the shared flag outlives the object. The destructor sets it to false, so after a
  // wait the coroutine can tell whether its members may still be touched.
  const std::shared_ptr<bool> alive = alive_;
  // Set before the first wait, so that a second call in the meantime fails in `canSubmit`.
  busy_ = true;
  errorKey_.reset();
  notifyListeners();
  const std::string exitId = std::to_string(options_.exitServiceId);
  Task<DataOrFailure<EntryOrderResult>> ordering =
      PairEntryApi::orderFreeEntry(exitId, {{"operation_id", operationId_}});
  const DataOrFailure<EntryOrderResult> result = co_await ordering;
  if (!*alive) co_return false;
  if (result.value() && result.value()->isFree()) {
    // Busy stays set: the page closes with the entry on.
    Task<void> refreshing = PairEntryWatch::instance().refresh(exitId, true);
    // Forced, because options cached before the order may be younger than the refresh age and
    // would otherwise be kept.
    co_await refreshing;
    // The page may have gone during the refetch, so the flag is read once more.
    co_return *alive;
  }
  busy_ = false;
  // An answer that is not a free order ends here too, so that its refusal code and reason can pick
  // the text.
  errorKey_ = pairEntryOrderError(result.value() ? &*result.value() : nullptr);
  notifyListeners();
  co_return false;
}

}  // namespace quelvo

/*
 * Works out, on the client, an offer to buy an entry in Russia when the server's result names no
 * fix or one that would move the route. The gate looks only at the settled state and the service
 * id, and the coroutine does not call it. The coroutine takes entry options from the shared watch,
 * or asks for them once within a time limit and stores the answer there. A plain function then
 * turns the options into a solution or into nothing, so a missing answer, a failure and an
 * unsuitable option all end as an empty result.
 */
#include "features/autofix/autofix_paid_route.h"

#include "features/autofix/autofix_controller.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "foundation/log.h"
#include "services/my_api/pair_entry_api.h"

namespace quelvo {

namespace {

constexpr Logger kAutofixPaidRouteLog("autofix");

// A missing main solution counts as route-changing, the same as kind none, so a state without any
// proposal can still lead to the offer.
bool autofixRouteChangingKind(const std::optional<AutofixSolution>& main) {
  if (!main) return true;
  return main->kind == AutofixKind::none || main->kind == AutofixKind::changeIp ||
         main->kind == AutofixKind::changeLocation || main->kind == AutofixKind::redeploy;
}

}  // namespace

bool autofixWantsPaidRoute(const AutofixState& state, const std::string& serviceId) {
  if (state.solution && isSplitKind(state.solution->kind)) return false;
  for (const auto& alternative : state.alternatives) {
    if (isSplitKind(alternative.kind)) return false;
  }
  if (state.allOk || state.nodeSettling) return false;
  if (!autofixRouteChangingKind(state.solution)) return false;
  // Searching backwards from position 0 can only match at the start: "free:7" gives 0 and is
  // refused, while "x-free:7" gives npos and passes.
  return serviceId.rfind("free:", 0) != 0;
}

std::optional<AutofixSolution> paidRussianRouteSolution(const EntryOptions& options) {
  if (!options.enabled) return std::nullopt;
  // An entry that is active, on trial or still being set up rules the offer out; one in another
  // state does not.
  if (const auto& current = options.currentEntry) {
    if (current->state == EntryState::active || current->state == EntryState::trial ||
        current->state == EntryState::trialPending || current->state == EntryState::provisioning)
      return std::nullopt;
  }
  // The fallback to personal, then shared, covers only a kind absent from the options. An initial
  // kind that is present but unavailable ends with no offer, even if another kind could be bought.
  const EntryOption* option = options.option(options.initialKind());
  if (option == nullptr) option = options.option(EntryKind::personal);
  if (option == nullptr) option = options.option(EntryKind::shared);
  if (option == nullptr || !option->available) return std::nullopt;

  const std::optional<EntryMoney>& price =
      option->promo.applied && option->promo.price ? option->promo.price : option->price;
  const EntryRegion* region = nullptr;
  for (const auto& r : option->regions) {
    if (r.available) {
      region = &r;
      break;
    }
  }
  // The order's group id wins, then the order's region, then the first available region, and "RU"
  // remains when all of these are missing or empty.
  std::string packageId = "RU";
  if (option->order && option->order->groupId && !option->order->groupId->empty())
    packageId = *option->order->groupId;
  else if (option->order && option->order->region && !option->order->region->empty())
    packageId = *option->order->region;
  else if (region != nullptr && !region->region.empty())
    packageId = region->region;

  AutofixSolution s;
  s.kind = AutofixKind::splitBuy;
  s.reason = AutofixReason::addressBlocked;
  s.tested = {"russia_open", "internet_ok"};
  s.samePrice = false;
  if (region != nullptr) {
    AutofixPlace place;
    place.region = region->region;
    place.city = region->nameEn;
    place.country = "RU";
    if (!region->nameRu.empty()) place.cityNames.emplace_back("ru", region->nameRu);
    if (!region->nameEn.empty()) place.cityNames.emplace_back("en", region->nameEn);
    s.entry = std::move(place);
  }
  AutofixPurchase purchase;
  purchase.packageId = packageId;
  purchase.price = price ? price->amount : "";
  purchase.currency = price && !price->currency.empty() ? price->currency : "RUB";
  purchase.period = option->period;
  purchase.term = option->term;
  s.purchase = std::move(purchase);
  s.disruptive = false;
  s.recommended = true;
  s.index = -1;
  return s;
}

Task<std::optional<AutofixSolution>> AutofixController::_synthesizePaidRussianRouteSolution(
    int64_t run) {
  // Keeps the controller alive across the suspension below, since members are used after it
  // resumes.
  auto self = shared_from_this();
  try {
    PairEntryWatch& watch = PairEntryWatch::instance();
    std::shared_ptr<const EntryOptions> options = watch.optionsFor(serviceId_);
    if (!options && PairEntryWatch::enabled().on()) {
      auto asking = withTimeout(PairEntryApi::getEntryOptions(serviceId_),
                                std::chrono::duration_cast<Duration>(kAutofixEntryOptionsLimit));
      const auto answer = co_await asking;
      // The run may have been replaced during the wait; a late answer is then dropped before it
      // reaches the watch.
      if (!_runCurrent(run)) co_return std::nullopt;
      if (answer && answer->value()) {
        watch.put(*answer->value());
        options = std::make_shared<const EntryOptions>(*answer->value());
      }
    }
    if (!options) co_return std::nullopt;
    co_return paidRussianRouteSolution(*options);
  } catch (const std::exception& e) {
    kAutofixPaidRouteLog.debug("paid route offer failed: {}", e.what());
  }
  co_return std::nullopt;
}

}  // namespace quelvo

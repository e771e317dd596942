// The recurring subscriptions page's life: start, the load of subscriptions, slots and services,
// the reload, the watch that turns an authorised first payment into paid, the notice and the
// event recorder.
#include <utility>

#include "localization/translations.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/happ_connect_policy.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/recurring_subscription_api.h"
#include "services/my_api/subscription_slot_api.h"
#include "services/my_purch/store_purchase_recovery.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/my_navigator.h"

namespace quelvo {

std::unique_ptr<StateBase> RecurringSubscriptionPage::createState() const {
  return std::make_unique<RecurringSubscriptionPageState>();
}

Widget MakeRecurringSubscriptionPage(RecurringSubscriptionPageArgs args) {
  return std::make_shared<RecurringSubscriptionPage>(std::move(args));
}

void RecurringSubscriptionPageState::initState() {
  const auto& a = widget().args;
  // Captured once and not renewed on this page: the requests and _consumerCurrent work with this
  // one scope, so once its session is no longer the current one the page stops loading and writing
  // results.
  _consumerAccount = a.accountScope ? *a.accountScope : MyAPI::captureAccountRequestScope();
  TrialOfferAnalytics::screenView("recurring_subscription");
  // Only a reload watches a payment awaiting confirmation; the first load just shows it.
  spawn(_load(), "recurring load");
  // Taken by value into the callbacks below and tested first in each, because a listener may fire
  // after this state is gone and `this` must not be touched then.
  const Alive alive = this->alive();
  _restoreListener = StoreRestoreOffer::restoredRevision().addListener([this, alive] {
    if (alive && _consumerCurrent()) spawn(_load(), "recurring load after restore");
  });
  // The Happ card follows the server's switch without a reload.
  _happListener = HappConnectPolicy::serverEnabled.addListener([this, alive] {
    if (alive && mounted()) setState([] {});
  });
  addPostFrameCallback([this, alive] {
    if (alive && _consumerCurrent()) spawn(StoreRestoreOffer::maybeOffer(), "recurring restore");
  });
}

void RecurringSubscriptionPageState::dispose() {
  _restoreListener = Subscription();
  _happListener = Subscription();
}

// Whether the page may still act: it is mounted, its account scope is still the running session,
// and the opener has not withdrawn it. A true result also means that _consumerAccount holds a
// value, which callers rely on when they dereference it.
bool RecurringSubscriptionPageState::_consumerCurrent() const {
  if (!mounted() || !_consumerAccount || !_consumerAccount->isCurrentNativeSession()) return false;
  const auto& isCurrent = widget().args.isCurrent;
  // Three answers are possible. A missing test, an empty answer and true all count as current; an
  // explicit false alone stops the page.
  return !isCurrent || isCurrent() != std::optional<bool>(false);
}

// Keeps the subscriptions that pay for the page's service, or all of them when the page has no
// service id. Ids are compared as decimal text because the argument is a string: with "7" wanted,
// a subscription with serviceId 0 and serviceIds {5, 7} is kept.
std::vector<RecurringSubscription> RecurringSubscriptionPageState::_ofThisVpn(
    const std::vector<RecurringSubscription>& list) const {
  const auto wanted = _serviceIdParam();
  if (!wanted) return list;
  std::vector<RecurringSubscription> out;
  for (const auto& s : list) {
    bool match = std::to_string(s.serviceId) == *wanted;
    for (int64_t id : s.serviceIds) match = match || std::to_string(id) == *wanted;
    if (match) out.push_back(s);
  }
  return out;
}

// Loads in two stages, the subscriptions with their slots first and the services after. Raising
// the load token makes an older load still waiting stale: it fails its next owned() test and
// leaves without writing, so the load started last is the one that fills the page.
Task<void> RecurringSubscriptionPageState::_load() {
  const Alive alive = this->alive();
  const Generation::Token token{_loadToken.bump()};
  const RecurringTest owned = [this, alive, token] {
    return alive && _consumerCurrent() && _loadToken.isCurrent(token);
  };
  if (!owned()) co_return;
  const AccountRequestScope scope = *_consumerAccount;
  const OwnerTest test = [owned] { return std::optional<bool>(owned()); };
  auto gatewayTask = GatewayCheckoutAccess::allowed();
  // A thrown error becomes a failure value, so trouble with the services cannot undo the
  // subscriptions already shown. Scope and test are parameters, not captures: a coroutine copies
  // its parameters into its frame, while the captures of this temporary lambda would be gone after
  // the statement.
  auto servicesTask = [](AccountRequestScope s,
                         OwnerTest t) -> Task<DataOrFailure<ActiveServiceList>> {
    try {
      auto asking = ActiveServicesApi::getActiveServices({.accountScope = s, .isCurrent = t});
      co_return co_await asking;
    } catch (const std::exception&) {
      co_return DataOrFailure<ActiveServiceList>::failure(UserText::of(""), {});
    }
  }(scope, test);
  auto slotsTask = SubscriptionSlotApi::getSubscriptionSlots(scope, test, "shared");
  auto subscriptionsTask = RecurringSubscriptionApi::getRecurringSubscriptions(scope, test);

  const std::vector<RecurringSubscription> all = co_await subscriptionsTask;
  // Repeated after each co_await, since the page may have closed, changed account or started a
  // newer load meanwhile. Members may be read only after it passes.
  if (!owned()) co_return;
  const bool allowed = co_await gatewayTask;
  if (!owned()) co_return;
  const SubscriptionSlots slots = co_await slotsTask;
  if (!owned()) co_return;
  std::vector<RecurringSubscription> listed = _ofThisVpn(all);

  // With an empty list the page stays, as it does when one subscription is active, resumable or
  // pending. A single one that is none of these sends the user back with true, before anything is
  // drawn from this load.
  if (widget().args.openedFromRenewal && allowed && !listed.empty()) {
    bool noneLive = true;
    for (const auto& s : listed) {
      if (s.isActive() || s.canResume || s.status == "pending") noneLive = false;
    }
    if (noneLive) {
      // The renewal page under this one pays the service once instead.
      MyNavigator::pop(context(), std::any(true));
      co_return;
    }
  }
  // One setState for the three results, so the cards are not built with new subscriptions and old
  // slots. _isShared needs both to agree.
  setState([&] {
    _subscriptions = std::move(listed);
    _slots = slots;
    _gatewayAllowed = allowed;
    _loading = false;
  });

  const DataOrFailure<ActiveServiceList> services = co_await servicesTask;
  if (!owned()) co_return;
  setState([&] {
    // A failure keeps the services of an earlier load, while a success without a value empties
    // them. The loading flag ends in both cases.
    if (services.isSuccess())
      _services = services.value() ? *services.value() : ActiveServiceList{};
    _servicesLoading = false;
  });
}

// Loads again and then looks for payments to watch. Raising the action generation ends the polls
// begun under the old one at their next check; passing false lets them go on.
Task<void> RecurringSubscriptionPageState::_reload(bool replaceActions) {
  if (!_consumerCurrent()) co_return;
  const Alive alive = this->alive();
  if (replaceActions) ++_actionGeneration;
  // The loading state returns only when there is nothing to show; otherwise the old cards stay
  // visible until the new data arrives.
  if (_subscriptions.empty() && _listedOneTime().empty()) setState([this] { _loading = true; });
  auto loading = _load();
  co_await loading;
  if (!alive) co_return;
  _watchAuthorized();
}

// Starts a background poll for each pending subscription awaiting confirmation. _watched holds the
// ids already being followed, so repeated reloads do not start a second watch for the same one.
void RecurringSubscriptionPageState::_watchAuthorized() {
  if (!_consumerCurrent()) return;
  const Alive alive = this->alive();
  for (const auto& s : _subscriptions) {
    if (s.status != "pending" || !s.awaitingConfirmation || _watched.count(s.id) > 0) continue;
    const int64_t id = s.id;
    _watched.insert(id);
    auto poll = [](RecurringSubscriptionPageState* page, Alive guard, int64_t which) -> Task<void> {
      // Its destructor takes the id out of _watched on a normal end and on an exception alike, so
      // a later reload may watch it again. The guard comes first because the page may be gone by
      // then.
      struct Unwatch {
        RecurringSubscriptionPageState* page;
        Alive guard;
        int64_t id;
        ~Unwatch() {
          if (guard) page->_watched.erase(id);
        }
      } unwatch{page, guard, which};
      auto polling = page->_pollUntilPaid(which);
      co_await polling;
    }(this, alive, id);
    spawn(std::move(poll), "recurring payment watch");
  }
}

// Reads the list up to 24 times with 5 seconds between readings, so 23 pauses or about 115 seconds
// plus the requests themselves. Each reading also refreshes the cards.
Task<void> RecurringSubscriptionPageState::_pollUntilPaid(int64_t id, RecurringTest callerCurrent,
                                                          RecurringWait waitWhile,
                                                          std::string settled) {
  const Alive alive = this->alive();
  const uint64_t token = ++_pollSerial;
  // The newest poll for an id takes it over. If poll 4 follows subscription 9 and poll 5 starts
  // for it, the entry becomes 5, and poll 4 finds the mismatch and stops.
  _pollTokens[id] = token;
  const int64_t generation = _actionGeneration;
  const RecurringTest current = [this, alive, id, token, generation, callerCurrent] {
    if (!alive || !_consumerCurrent() || _actionGeneration != generation) return false;
    const auto it = _pollTokens.find(id);
    if (it == _pollTokens.end() || it->second != token) return false;
    return !callerCurrent || callerCurrent();
  };
  // The entry goes on every way out, also by an exception, while it is still this poll's.
  struct Release {
    RecurringSubscriptionPageState* page;
    Alive alive;
    int64_t id;
    uint64_t token;
    ~Release() {
      if (!alive) return;
      const auto it = page->_pollTokens.find(id);
      // Without the token comparison, an older poll on its way out would delete the entry of the
      // newer one and so stop it too.
      if (it != page->_pollTokens.end() && it->second == token) page->_pollTokens.erase(it);
    }
  } release{this, alive, id, token};
  const AccountRequestScope scope = *_consumerAccount;
  const OwnerTest test = [current] { return std::optional<bool>(current()); };
  for (int attempt = 0; attempt < kRecurringPollAttempts; ++attempt) {
    if (!current()) co_return;
    auto reading = RecurringSubscriptionApi::getRecurringSubscriptions(scope, test);
    const std::vector<RecurringSubscription> all = co_await reading;
    if (!current()) co_return;
    setState([&] { _subscriptions = _ofThisVpn(all); });
    const RecurringSubscription* found = nullptr;
    // Searches the unfiltered list, so a subscription that the page's service filter hides is
    // still followed.
    for (const auto& s : all) {
      if (s.id == id) found = &s;
    }
    // When given, waitWhile replaces the "pending" test altogether. An id missing from the list
    // counts as no longer waiting and ends the poll without a message.
    const bool waiting = found && (waitWhile ? waitWhile(*found) : found->status == "pending");
    if (waiting) {
      // After the last reading there is no further pause, and the poll ends silently with the
      // subscription still waiting.
      if (attempt + 1 >= kRecurringPollAttempts) co_return;
      auto waiting = sleep(kRecurringPollInterval);
      co_await waiting;
      if (!current()) co_return;
      continue;
    }
    // A caller's own condition brings its own text, whatever the status now is. Without one, only
    // an active subscription is announced as paid; one that left "pending" for another state ends
    // quietly.
    if (found && waitWhile)
      _say(settled);
    else if (found && found->isActive())
      _say(tr("recurring_paid_message"));
    co_return;
  }
}

// Keeps the id in _awaiting around the poll. The mark goes when the poll returns, whether the
// payment settled, the poll was replaced or its attempts ran out.
Task<void> RecurringSubscriptionPageState::_awaitSettled(int64_t id, RecurringTest callerCurrent,
                                                         RecurringWait waitWhile,
                                                         std::string settled) {
  const Alive alive = this->alive();
  setState([&] { _awaiting.insert(id); });
  auto polling =
      _pollUntilPaid(id, std::move(callerCurrent), std::move(waitWhile), std::move(settled));
  co_await polling;
  if (alive && mounted()) setState([&] { _awaiting.erase(id); });
}

void RecurringSubscriptionPageState::_say(const std::string& text, bool error,
                                          std::optional<int64_t> noticeRevision) {
  if (!mounted()) return;
  setState([&] {
    _message = text;
    _messageIsError = error;
    if (noticeRevision) {
      // The serial tells apart two notices of the same revision: revision 3 said twice gives, for
      // example, (3, 1) and then (3, 2). A notice without a revision clears the record.
      ++_noticeSerial;
      _noticeRecord = std::make_pair(*noticeRevision, _noticeSerial);
    } else {
      _noticeRecord.reset();
    }
  });
}

void RecurringSubscriptionPageState::_track(const std::string& event,
                                            const RecurringSubscription& subscription, bool ok,
                                            nlohmann::ordered_json extra) {
  AppActionEvents::Props props = {{"subscription_id", subscription.id}, {"ok", ok}};
  if (!ok) props["error"] = "status";
  // Copied last so that the caller's values win: an "error" in extra replaces the general "status"
  // set above.
  for (auto it = extra.begin(); it != extra.end(); ++it) props[it.key()] = it.value();
  AppActionEvents::send(event, std::move(props));
}

}  // namespace quelvo

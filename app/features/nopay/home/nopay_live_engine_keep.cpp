// Keep, carry-over and test cart of the live engine: binds the running trial to the account
// that signs in, hands a checkout the tested route with the proof that this device ran it, and
// remembers the route as a cart for seven days. Every wait is followed by a re-check of what it
// depends on.
#include "features/nopay/home/nopay_live_engine_keep.h"

#include <chrono>
#include <memory>
#include <utility>

#include "features/nopay/boot/nopay_boot.h"
#include "features/nopay/checkout/nopay_binding.h"
#include "features/nopay/checkout/nopay_order_builder.h"
#include "features/nopay/events/nopay_last_test.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_memories.h"
#include "features/nopay/home/nopay_quiet_calls.h"
#include "features/nopay/models/nopay_json.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "models/place_text.h"

namespace quelvo {
namespace {

NopayKeepSources nopayKeepDefaultSources() {
  NopayKeepSources s;
  // Both sources are functions, so each use asks NopayBoot again and sees the current account
  // rather than the one at first use.
  s.identity = [] { return NopayBoot::installKey().identity(); };
  // The offer service's account key, so carts and offers name an account alike.
  s.accountKey = [] { return NopayBoot::accountKey(); };
  return s;
}

std::string nopayKeepAccount() {
  const auto& source = NopayKeepSources::current().accountKey;
  // An empty name means no account. testCart then asks for no last test, and ownVpns draws no
  // conclusion from the count.
  return source ? source() : std::string();
}

// In these two phases there is nothing to stop. Unlike endLive, this leaves every other phase, not
// just active and paused, to be stopped by paid and ownVpnFound.
bool nopayKeepEndedOrNone(NopayPhase phase) {
  return phase == NopayPhase::none || phase == NopayPhase::ended;
}

// The start and IPv6 memories belong to a trial that gave way; failures are not reported.
Task<void> nopayKeepClearMemories() {
  // Each clearing is wrapped on its own, so a failure of the first does not keep the second from
  // running.
  Task<void> start = nopayQuietly(NopayStartMemory::clear);
  co_await start;
  Task<void> ipv6 = nopayQuietly(NopayIpv6Memory::clear);
  co_await ipv6;
}

// Trial id and secret as the store holds them now.
bool nopaySameIssuedTrial(const NopayLiveEngine& engine, int64_t trialId,
                          const NopayTrialCredentials& taken) {
  // The id alone is not enough: credentials replaced under the same trial id have another secret,
  // and a proof built on the old one would no longer match. Missing credentials count as a
  // mismatch.
  if (engine.controller.state().trialId != trialId) return false;
  const auto now = engine.store.credentials();
  return now && now->trialId == taken.trialId && now->secret == taken.secret;
}

// A missing source and a failed read both give nullopt, which carryoverSnapshot answers with an
// empty snapshot. Cancellation still passes through.
Task<std::optional<NopayDeviceIdentity>> nopayKeepIdentity() {
  const auto& source = NopayKeepSources::current().identity;
  if (!source) co_return std::nullopt;
  try {
    Task<NopayDeviceIdentity> reading = source();
    co_return co_await reading;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

}  // namespace

NopayKeepSources& NopayKeepSources::current() {
  // Built on first use and returned by reference, so a replaced source takes effect in all later
  // calls.
  static NopayKeepSources sources = nopayKeepDefaultSources();
  return sources;
}

void NopayKeepSources::resetForTest() { current() = nopayKeepDefaultSources(); }

// Other error codes never mean another account. An unauthorized answer does if its detail says so,
// or if the trial is already linked: for a linked trial without a detail the result is true, for
// an unlinked one false, and keepSignedIn then reports a plain failure.
bool nopayOtherAccount(const NopayError& error, bool linked) {
  if (error.code() != NopayErrorCode::unauthorized) return false;
  if (error.detail() == std::optional<std::string>("other_account")) return true;
  return linked;
}

// The outcome is collected first and judged after a single alive check. The order is success, an
// account with its own service, another account, then any other failure.
Task<NopayKeepResult> NopayLiveEngine::keepSignedIn() {
  const Alive alive = guard.token();
  std::optional<NopayError> refused;
  std::optional<std::string> thrown;
  try {
    auto extending = controller.extend();
    co_await extending;
  } catch (const NopayError& e) {
    refused = e;
  } catch (...) {
    rethrowIfCancelled();
    thrown = describeCurrentException().type;
  }
  if (!alive) co_return NopayKeepResult::failed;
  if (!refused && !thrown) {
    _changed();
    co_return NopayKeepResult::ok;
  }
  if (refused && refused->code() == NopayErrorCode::hasService) {
    // This takes effect only if the controller already shows the trial as ended for an existing
    // customer; otherwise it does nothing and a later refresh picks it up.
    _noteExistingCustomer();
    _changed();
    co_return NopayKeepResult::hasService;
  }
  const auto& status = controller.state().status;
  if (refused && nopayOtherAccount(*refused, status && status->linked)) {
    uiEvents.error("extend", "unauthorized", "other_account");
    // Cleared first, so a refusal without hint and kind does not show the account of an earlier
    // one.
    otherAccountHint.reset();
    // A private-relay account has a kind but no hint; the sheet names it by the kind.
    if (refused->accountHint() || refused->accountHintKind()) {
      otherAccountHint.emplace(refused->accountHint().value_or(""),
                               refused->accountHintKind().value_or(""));
    }
    co_return NopayKeepResult::otherAccount;
  }
  if (refused) {
    uiEvents.error("extend", std::string(nopayWire(refused->code())));
  } else {
    uiEvents.error("extend", "exception", *thrown);
  }
  _changed();
  co_return NopayKeepResult::failed;
}

Task<std::optional<Carryover>> NopayLiveEngine::carryover() {
  const Alive alive = guard.token();
  // The status held so far answers.
  Task<void> refreshing = nopayQuietly([this] { return controller.refreshStatus(); });
  co_await refreshing;
  if (!alive) co_return std::nullopt;
  // Read after the refresh, so it is the new status if one came and the held one if the refresh
  // failed.
  const auto& status = controller.state().status;
  if (!status) co_return std::nullopt;
  co_return status->carryover;
}

// The result pairs a carry-over with the proof of one trial, one set of credentials and one device
// key. All of these can change during the waits, so they are read, waited on and compared again;
// any difference gives an empty snapshot rather than a mixed one.
Task<NopayCarryoverSnapshot> NopayLiveEngine::carryoverSnapshot() {
  const Alive alive = guard.token();
  const auto taken = controller.state().trialId;
  if (!taken) co_return NopayCarryoverSnapshot{};
  const int64_t trialId = *taken;

  auto loading = store.load();
  co_await loading;
  if (!alive || controller.state().trialId != trialId) co_return NopayCarryoverSnapshot{};
  const auto credentials = store.credentials();
  // Without credentials no session can be captured, so the carry-over goes out alone, and only if
  // the status belongs to this trial.
  if (!credentials) {
    NopayCarryoverSnapshot out;
    const auto& status = controller.state().status;
    if (status && status->trialId == trialId) out.carryover = status->carryover;
    co_return out;
  }
  if (credentials->trialId != trialId) co_return NopayCarryoverSnapshot{};

  // The identity is read before and after the status refresh; equal device keys on both sides tie
  // the status to one device identity.
  auto first = nopayKeepIdentity();
  const auto before = co_await first;
  if (!alive || !before || !nopaySameIssuedTrial(*this, trialId, *credentials)) {
    co_return NopayCarryoverSnapshot{};
  }
  // The slot receives the status accepted by this very refresh, not one that another call left in
  // the controller. It is shared, so it stays valid if the callback outlives this coroutine.
  auto accepted = std::make_shared<std::optional<TrialStatus>>();
  try {
    auto refreshing =
        controller.refreshStatus([accepted](const TrialStatus& status) { *accepted = status; });
    co_await refreshing;
  } catch (...) {
    rethrowIfCancelled();
    co_return NopayCarryoverSnapshot{};
  }
  if (!alive || !*accepted || !nopaySameIssuedTrial(*this, trialId, *credentials)) {
    co_return NopayCarryoverSnapshot{};
  }
  const auto& current = controller.state().status;
  // The controller must still hold exactly the accepted status; if another one replaced it before
  // this point, the carry-over may be outdated.
  if ((*accepted)->trialId != trialId || !current || !(*current == **accepted)) {
    co_return NopayCarryoverSnapshot{};
  }
  const std::optional<Carryover> carry = (*accepted)->carryover;
  if (!carry) co_return NopayCarryoverSnapshot{};

  auto second = nopayKeepIdentity();
  const auto after = co_await second;
  if (!alive || !after || !nopaySameIssuedTrial(*this, trialId, *credentials)) {
    co_return NopayCarryoverSnapshot{};
  }
  const auto& now = controller.state().status;
  // After the second identity read only the trial, the carry-over and the device key are compared.
  // A status that moved on in other fields, such as usage, does not void the snapshot.
  if (!now || now->trialId != trialId || now->carryover != carry ||
      after->deviceKey != before->deviceKey) {
    co_return NopayCarryoverSnapshot{};
  }
  auto session = NopayCarryoverSession::capture(credentials, before->deviceKey, trialId);
  if (!session) co_return NopayCarryoverSnapshot{};
  co_return NopayCarryoverSnapshot{carry, std::make_shared<const NopayCarryoverSession>(*session)};
}

// The cart in memory or storage is preferred; the account's last test is fetched only if no cart
// fits and someone is signed in.
Task<std::optional<NopayTestCart>> NopayLiveEngine::testCart() {
  const Alive alive = guard.token();
  const int64_t nowMs = nopayEpochMsOfServerTime(clock.now());
  auto loading = _loadKept();
  co_await loading;
  if (!alive) co_return std::nullopt;
  std::optional<NopayTestCart> found = _cartForNow();
  const std::string account = nopayKeepAccount();
  if (!found && !account.empty()) {
    std::optional<NopayTestCart> last;
    try {
      auto asking = NopayLastTest::fetch(account, nowMs);
      last = co_await asking;
    } catch (...) {
      rethrowIfCancelled();
    }
    if (!alive) co_return std::nullopt;
    // The account is read again because the user may have switched during the fetch; a cart for
    // the former account is not returned.
    if (last && last->account == nopayKeepAccount()) {
      found = last;
      // Only an empty slot is filled. A cart kept for another account stays there while the
      // fetched one is still returned.
      if (!cart) {
        cart = last;
        cartSignature = last->signature();
      }
    }
  }
  // The age check covers both sources. A cart exactly kNopayTestCartLifeMs old still passes, one a
  // millisecond older does not.
  if (!found || found->savedAtMs < nowMs - kNopayTestCartLifeMs) co_return std::nullopt;
  co_return found;
}

Task<void> NopayLiveEngine::forgetTestCart() {
  cart.reset();
  // The signature has to go with the cart: _rememberCart skips saving when signatures match, so a
  // leftover one would keep the same route from being stored again.
  cartSignature.clear();
  // Not reported: the next cart overwrites the stored one.
  Task<void> clearing = nopayQuietly(NopayTestCartMemory::clear);
  co_await clearing;
}

Task<void> NopayLiveEngine::paid() {
  const Alive alive = guard.token();
  // Started before the phase check, because a payment makes the cart obsolete even when no trial
  // is running.
  spawn(forgetTestCart(), "nopay forget cart");
  if (nopayKeepEndedOrNone(controller.state().phase)) co_return;
  // The controller reports its own stop failures; the paid service takes over regardless.
  Task<void> stopping =
      nopayQuietly([this] { return controller.stopTrial(NopayStopReason::paid); });
  co_await stopping;
  if (!alive) co_return;
  auto clearing = nopayKeepClearMemories();
  co_await clearing;
  if (!alive) co_return;
  _changed();
}

void NopayLiveEngine::ownVpns(int64_t count) {
  const std::string account = nopayKeepAccount();
  // More services under the same account mean the user got one, so the cart is done. Going from 1
  // to 2 for one account forgets it; changing from an account with 0 to another with 3 does not,
  // as the name differs from the one last noted.
  if (!account.empty() && account == ownVpnsAccount && count > ownVpnCount) {
    spawn(forgetTestCart(), "nopay forget cart");
  }
  ownVpnsAccount = account;
  if (count == ownVpnCount) return;
  ownVpnCount = count;
  // The next reader gets a rebuilt view, but no change is announced from here.
  _dropView();
}

Task<void> NopayLiveEngine::ownVpnFound() {
  const Alive alive = guard.token();
  if (nopayKeepEndedOrNone(controller.state().phase)) {
    _noteExistingCustomer();
    co_return;
  }
  // Taken before the stop, so the logged ms covers the whole stop.
  const auto started = clock.monotonic();
  // The controller reports its own stop failures.
  Task<void> stopping =
      nopayQuietly([this] { return controller.stopTrial(NopayStopReason::signedInExisting); });
  co_await stopping;
  if (!alive) co_return;
  const auto trialId = controller.state().trialId;
  // Shares its mark with _noteExistingCustomer, so a later refresh that finds this trial ended
  // does not log the switch a second time.
  if (trialId && existingNotedTrial != trialId) {
    existingNotedTrial = trialId;
    existingCustomer = true;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - started).count();
    feed.log("nopay_service_switched",
             NopayJson{{"kind", "existing_customer"}, {"ok", true}, {"ms", ms}});
  }
  auto clearing = nopayKeepClearMemories();
  co_await clearing;
  if (!alive) co_return;
  _changed();
}

Task<void> NopayLiveEngine::_loadKept() {
  if (cart) co_return;
  const Alive alive = guard.token();
  // Callers that overlap share one load: the first creates the task, the others wait on the same
  // one. Each waits on its own copy, so resetting cartLoad below does not take the task from the
  // rest.
  if (!cartLoad) {
    const int64_t nowMs = nopayEpochMsOfServerTime(clock.now());
    cartLoad = NopayTestCartMemory::load(nowMs);
  }
  Task<std::optional<NopayTestCart>> loading = *cartLoad;
  std::optional<NopayTestCart> loaded;
  try {
    loaded = co_await loading;
  } catch (...) {
    rethrowIfCancelled();
    // An unreadable memory holds no cart.
  }
  if (!alive) co_return;
  cartLoad.reset();
  // A cart remembered during the load is newer than the stored one and stays.
  if (!cart && loaded) {
    cart = loaded;
    cartSignature = loaded->signature();
  }
}

std::optional<NopayTestCart> NopayLiveEngine::_cartForNow() {
  if (!cart) return std::nullopt;
  const std::string account = nopayKeepAccount();
  if (!cart->belongsTo(account)) return std::nullopt;
  // A cart made before sign-in is bound to the account on first use. It is saved at once, so after
  // a restart it still belongs to that account.
  if (cart->account.empty() && !account.empty()) {
    cart = cart->boundTo(account);
    cartSignature = cart->signature();
    spawn(NopayTestCartMemory::save(*cart), "nopay test cart");
  }
  return cart;
}

void NopayLiveEngine::_rememberCart(const NopayHomeView& view) {
  const auto& state = controller.state();
  if (handedOver || !state.trialId || view.exitPlace.country.empty()) return;
  const int64_t trialId = *state.trialId;
  const std::string directCode = upperAscii(place_text::trimmed(view.directCountry));
  std::optional<NopayTestCart> previous;
  // Values are carried forward only within the same trial; another trial's cart contributes
  // nothing.
  if (cart && cart->trialId == trialId) previous = cart;

  std::optional<NopayPlace> entry;
  const auto& status = state.status;
  if (status && status->mode == NopayMode::pair && status->entry) {
    entry = NopayPlace{status->entry->country, status->entry->countryName, status->entry->cityName};
  }
  // The view's entry beats the one from the status. The previous cart's entry is a last resort,
  // used only while the exit is unchanged, so that a switch to a single route elsewhere does not
  // turn into a pair with the old entry.
  if (view.entryPlace) entry = view.entryPlace;
  if (!entry && previous && previous->exit == view.exitPlace) entry = previous->entry;

  NopayTestCart next;
  next.trialId = trialId;
  next.savedAtMs = nopayEpochMsOfServerTime(clock.now());
  next.exit = view.exitPlace;
  next.entry = entry;
  next.pair = entry.has_value();
  // A country not yet known does not erase an earlier result: with "UNKNOWN" the previous cart's
  // direct value stays, while " de " has become "DE" above and replaces it.
  if (!directCode.empty() && directCode != "UNKNOWN") {
    next.direct = nopayValidDirect(CarryoverDirect{directCode, view.ruDirect});
  } else if (previous) {
    next.direct = previous->direct;
  }
  if (status && status->carryover) {
    next.carryover = status->carryover;
  } else if (previous) {
    next.carryover = previous->carryover;
  }
  next.tab = "personal";
  // Once a cart has an account it keeps it for the rest of the trial, even if another account is
  // current by now.
  next.account = previous && !previous->account.empty() ? previous->account : nopayKeepAccount();

  const std::string signature = next.signature();
  // The cart in memory is replaced on each call, so its savedAtMs moves forward. Storage is
  // written only when the signature differs, which spares a write for an unchanged route.
  cart = next;
  if (signature == cartSignature) return;
  cartSignature = signature;
  spawn(NopayTestCartMemory::save(std::move(next)), "nopay test cart");
}

void NopayLiveEngine::_noteExistingCustomer() {
  const auto& state = controller.state();
  // Called from refresh, keepSignedIn and ownVpnFound, so the mark per trial id keeps the log
  // entry and the clearing to one run each.
  if (!state.trialId || state.phase != NopayPhase::ended ||
      state.endReason != NopayEndReason::existingCustomer || existingNotedTrial == state.trialId) {
    return;
  }
  existingNotedTrial = state.trialId;
  existingCustomer = true;
  feed.log("nopay_service_switched", NopayJson{{"kind", "existing_customer"}, {"ok", true}});
  spawn(nopayKeepClearMemories(), "nopay memories clear");
}

}  // namespace quelvo

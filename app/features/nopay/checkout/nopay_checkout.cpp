/*
 * Carries a checkout of the tested route from what the trial remembers to the page that sells it.
 * `_checkout` gathers the carry-over and the test cart and has `_plan` turn them into an order,
 * signing a guest in and planning again if nothing could be built. It then shows purchase pages
 * until one ends the checkout, as a page may ask for the exit alone. The page's callbacks share
 * `CheckoutWork`, so a sign-in there moves the scope used afterwards. `_split` stores the direct
 * choice alongside and leaves a failed one in `pendingSplit` for `_resendSplit` after payment.
 */
#include "features/nopay/checkout/nopay_checkout.h"

#include <algorithm>
#include <utility>

#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/ui/nopay_blank_trim.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "services/my_api/split_intent_call.h"

namespace quelvo {
namespace {

constexpr size_t kPriceShownMax = 32;

std::optional<std::string> checkoutPriceRoute(const NopayEngine& engine) {
  const auto& prices = engine.view().prices;
  if (!prices || prices->inputs.hint.route == NopayPriceRoute::unknown) return std::nullopt;
  return std::string(nopayWire(prices->inputs.hint.route));
}

// What one checkout works with; the page's callbacks see the scope move when the user signs in.
struct CheckoutWork {
  AccountRequestScope scope;
  // Own services counted before the purchase; `_afterCheckout` sees a purchase when the later
  // count is higher. Taken again at each sign-in, as it belongs to one account.
  int64_t ownBefore = 0;
  std::string why;
  // True only when the carry-over came from the engine's snapshot, not from the plain call or the
  // test cart.
  bool proven = false;
  std::shared_ptr<const NopayCarryoverSession> session;
};

// The page asks for an account: the scope in force, or a sign-in whose new scope is then in force
// (and carries the split intent of a direct choice).
Task<std::optional<AccountRequestScope>> checkoutSignIn(NopayKeepFlow* flow, Alive alive,
                                                        NopayOrderPlan plan,
                                                        NpRegisterReason reason,
                                                        std::weak_ptr<NopayCheckoutContext> context,
                                                        NopayFlowContext page,
                                                        std::shared_ptr<CheckoutWork> work) {
  // `flow` is a raw pointer, so the mark is tested before the first use of it and again after the
  // wait.
  if (!alive) co_return std::nullopt;
  if (NopayKeepFlow::_signedIn(flow->engine)) co_return work->scope;
  std::optional<AccountRequestScope> scope;
  try {
    Task<std::optional<AccountRequestScope>> signing = flow->_signIn(page, reason);
    scope = co_await signing;
  } catch (const NopayKeepGone&) {
    // Both exceptions become "no account" for the page, which receives an empty answer instead of
    // a throw.
    co_return std::nullopt;
  } catch (const NopayAccountSuperseded&) {
    co_return std::nullopt;
  }
  if (!alive || !scope) co_return std::nullopt;
  // Both copies move together: the page and the rest of `_checkout` read `work`, while a
  // `switchToPaid` called without a scope reads `checkoutScope`.
  work->scope = *scope;
  flow->checkoutScope = *scope;
  work->ownBefore = flow->host.ownVpnCount ? flow->host.ownVpnCount() : 0;
  if (work->ownBefore > 0) work->why = "has_service";
  if (plan.direct) {
    const auto held = context.lock();
    // Reads the page's switch as it stands now. A guest's flips were not sent, because
    // `onDirectChanged` ignores them until there is an account, so this sends the last one. If the
    // context is gone, the plan's own value is used.
    const bool direct = held ? held->direct.value() : plan.direct->on;
    spawn(flow->_split(plan, direct, *scope, work->proven, work->session), "nopay split");
  }
  co_return scope;
}

}  // namespace

// Outcomes such as a left screen or an unfinished sign-in end in a plain return. `NopayKeepGone`
// and `NopayAccountSuperseded` go up to the caller.
Task<void> NopayKeepFlow::_checkout(NopayFlowContext ctx, AccountRequestScope startScope,
                                    std::string why, NpRegisterReason reason) {
  const Alive alive = _alive();
  _requireCurrent(startScope);
  auto work = std::make_shared<CheckoutWork>(CheckoutWork{startScope, 0, why, false, nullptr});
  checkoutScope = work->scope;
  const std::string language = Translations::language().empty() ? "en" : Translations::language();
  work->ownBefore = host.ownVpnCount ? host.ownVpnCount() : 0;

  NopayCarryoverSnapshot snapshot;
  bool haveSnapshot = false;
  std::string snapshotError;
  try {
    Task<NopayCarryoverSnapshot> asking = engine.carryoverSnapshot();
    snapshot = co_await asking;
    // A session without a carry-over also counts as a snapshot, so the fallback below runs only
    // when both are missing or the call threw.
    haveSnapshot = snapshot.carryover.has_value() || snapshot.session != nullptr;
  } catch (const NopayAccountSuperseded&) {
    // Rethrown so that an account change is not handled below as a mere missing snapshot.
    throw;
  } catch (const std::exception& error) {
    snapshotError = nopayErrorTypeName(error);
  }
  _after(this, alive, work->scope);
  bool unproven = false;
  if (!haveSnapshot) {
    ui().error("checkout", "carryover_unproven",
               snapshotError.empty() ? std::string("snapshot") : snapshotError);
    try {
      Task<std::optional<Carryover>> plain = engine.carryover();
      std::optional<Carryover> plainCarry = co_await plain;
      // The plain call brings no session, so the order can still be built but goes without the two
      // carry-over headers, and `unproven` keeps `work->proven` false.
      snapshot = NopayCarryoverSnapshot{std::move(plainCarry), nullptr};
      unproven = true;
    } catch (const NopayAccountSuperseded&) {
      throw;
    } catch (const std::exception& error) {
      if (!alive) throw NopayKeepGone{};
      _keepResult("refused", "carryover_unavailable", nopayErrorTypeName(error));
      if (BuildContext* context = ctx.get()) NopaySnackbars::keepFailed(*context, ui());
      co_return;
    }
    _after(this, alive, work->scope);
  }
  Task<std::optional<NopayTestCart>> reading = engine.testCart();
  std::optional<NopayTestCart> cart = co_await reading;
  _after(this, alive, work->scope);

  bool signedInFirst = false;
  std::optional<NopayOrderPlan> plan;
  // Runs at most twice: the first pass may sign a guest in and set `signedInFirst`, and with that
  // set the second pass leaves the loop whether or not it has a plan.
  for (;;) {
    std::optional<Carryover> carry = snapshot.carryover;
    bool fromCart = false;
    // The cart's carry-over only fills a gap. It sets `fromCart`, so `work->proven` comes out
    // false even though `carry` has a value.
    if (!carry && cart && cart->carryover) {
      carry = cart->carryover;
      fromCart = true;
    }
    work->session = snapshot.session;
    work->proven = carry.has_value() && !unproven && !fromCart;

    const NopayHomeView& view = engine.view();
    NopayPlace exitPlace;
    std::optional<NopayPlace> entryPlace;
    auto* live = dynamic_cast<NopayLiveEngine*>(&engine);
    std::optional<NopayTestCart> remembered = live ? live->_cartForNow() : std::nullopt;
    // A country in the engine's view settles both places, even if the view has no entry. Otherwise
    // the exit comes from the live engine's remembered cart, then from the cart read above, and
    // the entry from the latter.
    if (!view.exitPlace.country.empty()) {
      exitPlace = view.exitPlace;
      entryPlace = view.entryPlace;
    } else {
      if (remembered) {
        exitPlace = remembered->exit;
      } else if (cart) {
        exitPlace = cart->exit;
      }
      if (cart) entryPlace = cart->entry;
    }
    const auto carryExit = carry ? carry->exit() : std::nullopt;
    // The carry-over's country outranks the place's: a carry-over exit in "DE" with a view exit in
    // "FR" plans for "DE".
    const std::string exitCountry =
        carryExit && !carryExit->country.empty() ? carryExit->country : exitPlace.country;

    if (signedInFirst && !ctx.mounted()) {
      _keepResult("refused", "left_screen");
      co_return;
    }
    Task<std::optional<NopayOrderPlan>> planning =
        _plan(language, carry, exitPlace, exitCountry, entryPlace, cart);
    plan = co_await planning;
    _after(this, alive, work->scope);
    if (!ctx.mounted()) {
      _keepResult("refused", "left_screen");
      co_return;
    }
    if (plan || signedInFirst || _signedIn(engine)) break;

    // A guest for whom nothing could be built signs in first, then the plan is built again.
    Task<std::optional<AccountRequestScope>> signing = _signIn(ctx, reason);
    const std::optional<AccountRequestScope> signedScope = co_await signing;
    // Only the flow is tested here: `work->scope` is still the guest's until it is replaced below.
    if (!alive) throw NopayKeepGone{};
    if (!signedScope) {
      _keepResult("refused", "signin_not_completed");
      co_return;
    }
    work->scope = *signedScope;
    checkoutScope = work->scope;
    // Without a new count, a guest's 0 would be compared with the services the account already
    // had: with two of them, 0 < 2 would pass for a purchase.
    work->ownBefore = host.ownVpnCount ? host.ownVpnCount() : 0;
    if (work->ownBefore > 0) work->why = "has_service";
    // Asked again only when nothing was carried, since the engine may answer differently for the
    // account. A failure or an empty answer keeps the earlier snapshot, and planning goes on with
    // it.
    if (!carry) {
      try {
        Task<NopayCarryoverSnapshot> again = engine.carryoverSnapshot();
        NopayCarryoverSnapshot fresh = co_await again;
        if (fresh.carryover || fresh.session) {
          snapshot = std::move(fresh);
          // This carry-over comes from the snapshot call, so the mark left by the plain fallback
          // no longer applies.
          unproven = false;
        }
      } catch (const NopayAccountSuperseded&) {
        throw;
      } catch (const std::exception&) {
      }
      _after(this, alive, work->scope);
    }
    if (!cart || !carry) {
      Task<std::optional<NopayTestCart>> rereading = engine.testCart();
      cart = co_await rereading;
      _after(this, alive, work->scope);
    }
    signedInFirst = true;
  }

  if (!plan) {
    // The ordinary order list: nothing of the tested route could be sold as it is.
    checkoutOpened = true;
    _keepResult("order_list", work->why);
    _cartOpened("order_list", signedInFirst);
    ui().checkoutShown("single", _openMode(), checkoutPriceRoute(engine), 1);
    // Both functions may be empty; `_bridged` then returns at once and the checkout still runs to
    // its end.
    std::function<Task<void>()> fallback = entry.fallback ? entry.fallback : host.addServer;
    Task<void> listing = _bridged(std::move(fallback));
    co_await listing;
    _after(this, alive, work->scope);
    if (ctx.mounted()) {
      // No plan is passed, so a purchase from the ordinary list switches the tunnel but opens no
      // closing page.
      Task<void> after = _afterCheckout(ctx, std::nullopt, work->scope, work->ownBefore, false);
      co_await after;
    }
    co_return;
  }

  checkoutOpened = true;
  _keepResult("checkout", work->why);
  bool shared = entry.shared;
  // `exitOnly` hangs on the plan being replaced, so a full copy is made before the assignment.
  if (shared && plan->exitOnly) plan = NopayOrderPlan(*plan->exitOnly);
  _cartOpened("test_cart", signedInFirst, plan);

  // Each pass shows one purchase page. Only a request for the exit alone comes round again; the
  // other outcomes return.
  for (;;) {
    _requireCurrent(work->scope);
    if (!ctx.mounted()) co_return;
    // The callbacks capture this copy, so replacing `plan` for the next page does not change what
    // this page sends.
    const NopayOrderPlan current = *plan;
    auto context = std::make_shared<NopayCheckoutContext>();
    context->plan = current;
    context->engine = &engine;
    context->shared = shared;
    context->trial = trial;
    context->oneTime = entry.oneTime;
    context->direct.setValue(current.direct && current.direct->on);
    context->onDirectChanged = [this, alive, work, current](bool value) {
      if (!alive || !_signedIn(engine)) return;
      spawn(_split(current, value, work->scope, work->proven, work->session), "nopay split");
    };
    // The context owns the callback that needs it. A shared pointer captured there would form a
    // cycle, and the context would not be freed.
    std::weak_ptr<NopayCheckoutContext> weakContext = context;
    context->onSignIn = [this, alive, work, current, reason, weakContext](NopayFlowContext page) {
      return checkoutSignIn(this, alive, current, reason, weakContext, std::move(page), work);
    };
    // With an account the choice is stored as the page opens, even if the switch is not touched; a
    // guest's follows from `checkoutSignIn`.
    if (current.direct && _signedIn(engine)) {
      spawn(_split(current, context->direct.value(), work->scope, work->proven, work->session),
            "nopay split");
    }
    const std::string mode = current.pair ? "pair" : "single";
    ui().screen(NpScreen::a7, mode);
    const std::optional<std::string> price = _priceShown(current);
    ui().checkoutShown(mode, _openMode(), checkoutPriceRoute(engine), current.quantity,
                       price ? std::optional<NopayJson>(*price) : std::nullopt);

    // `scope` is a copy from the moment of opening, while `isCurrent` reads `work` and so follows
    // a sign-in made on the page. A quantity of 1 is passed as none, 3 as 3.
    NopayPurchaseArgs args{
        .scope = work->scope,
        .isCurrent = [work] { return work->scope.isCurrentNativeSession(); },
        .package = current.package,
        .groupId = current.groupId,
        .cityId = current.cityId,
        .quantity = current.quantity >= 2 ? std::optional<int>(static_cast<int>(current.quantity))
                                          : std::nullopt,
        .locations = current.locations,
        .context = context,
        .trial = trial,
    };
    Task<void> page = _bridged([ctx, args]() -> Task<void> {
      // Asked for when the action runs, not when it is built, and a screen that has gone opens
      // nothing.
      BuildContext* where = ctx.get();
      if (!where) return readyTask();
      return nopayKeepSeams().purchase(*where, args);
    });
    co_await page;
    _after(this, alive, work->scope);
    ui().checkoutStep("returned");
    if (auto* live = dynamic_cast<NopayLiveEngine*>(&engine)) live->checks.holdAfterResume();
    if (!ctx.mounted()) co_return;

    const NopayCheckoutAction action = context->action;
    // Without an `exitOnly` plan these actions do not loop and end in `_afterCheckout` like a
    // closed page.
    if ((action == NopayCheckoutAction::exitOnly ||
         action == NopayCheckoutAction::sharedExitOnly) &&
        current.exitOnly) {
      NopayOrderPlan next = *current.exitOnly;
      // Prices the page already obtained for the exit replace the plan's own, so the next page
      // starts from them.
      if (context->exitPricing && !context->exitPricing->empty()) {
        next = next.withPackagePricing(*context->exitPricing);
      }
      plan = std::move(next);
      if (action == NopayCheckoutAction::sharedExitOnly) shared = true;
      continue;
    }
    if (action == NopayCheckoutAction::change) {
      if (!_signedIn(engine)) {
        Task<std::optional<AccountRequestScope>> signing = _signIn(ctx, reason);
        const std::optional<AccountRequestScope> signedScope = co_await signing;
        if (!alive) throw NopayKeepGone{};
        // Giving up this sign-in ends the checkout without reporting a result.
        if (!signedScope) co_return;
        work->scope = *signedScope;
        checkoutScope = work->scope;
        work->ownBefore = host.ownVpnCount ? host.ownVpnCount() : 0;
        if (!ctx.mounted()) co_return;
      }
      std::function<Task<void>()> fallback = entry.fallback ? entry.fallback : host.addServer;
      Task<void> ordinary = _bridged(std::move(fallback));
      co_await ordinary;
      _after(this, alive, work->scope);
      if (ctx.mounted()) {
        Task<void> after = _afterCheckout(ctx, std::nullopt, work->scope, work->ownBefore,
                                          context->direct.value());
        co_await after;
      }
      co_return;
    }
    // Nothing was bought here, so the services are not reloaded and no switch is tried.
    if (action == NopayCheckoutAction::freeConnected) {
      ui().checkoutStep("free_connected");
      ui().checkoutResult("returned", _openMode());
      co_return;
    }
    // Also reached when the user simply closed the page; whether something was bought is decided
    // by the service count, not by the action.
    Task<void> after =
        _afterCheckout(ctx, current, work->scope, work->ownBefore, context->direct.value());
    co_await after;
    co_return;
  }
}

// Tries the closest source first: carry-over with catalogue, carry-over alone, then the exit's
// names looked up in the catalogue. An empty result sends `_checkout` to a sign-in for a guest, or
// to the ordinary list.
Task<std::optional<NopayOrderPlan>> NopayKeepFlow::_plan(std::string language,
                                                         std::optional<Carryover> carryover,
                                                         NopayPlace exitPlace,
                                                         std::string exitCountry,
                                                         std::optional<NopayPlace> entryPlace,
                                                         std::optional<NopayTestCart> cart) {
  const Alive alive = _alive();
  std::optional<std::vector<VpnCountry>> catalogue;
  // With neither a carry-over nor a country there is nothing to look up, so no list is loaded.
  if (carryover || !exitCountry.empty()) {
    Task<std::optional<std::vector<VpnCountry>>> loading = _catalog();
    catalogue = co_await loading;
    if (!alive) throw NopayKeepGone{};
  }
  std::optional<NopayOrderPlan> plan;
  if (carryover && catalogue) plan = buildNopayOrder(*carryover, *catalogue);
  if (!plan && carryover) {
    const auto& prices = engine.view().prices;
    plan = buildNopayOrderFromCarryoverWithoutCatalog(
        *carryover, _testDirect(cart),
        prices ? std::optional<NopayPriceInputs>(prices->inputs) : std::nullopt);
  }
  if (!plan && catalogue) {
    const auto carryExit = carryover ? carryover->exit() : std::nullopt;
    // Country and city names fall back separately, so a carry-over with only a country name can be
    // joined with the place's city name.
    const std::string countryName = carryExit && !carryExit->countryName.empty()
                                        ? carryExit->countryName
                                        : exitPlace.countryName;
    const std::string cityName =
        carryExit && !carryExit->cityName.empty() ? carryExit->cityName : exitPlace.cityName;
    std::optional<CarryoverDirect> direct =
        carryover && carryover->direct ? carryover->direct : _testDirect(cart);
    plan =
        buildNopayOrderFromExit(*catalogue, cityName, exitCountry, countryName, language, direct);
    if (plan && entryPlace && !entryPlace->country.empty()) {
      plan = buildNopayPairFromPlaces(*catalogue, entryPlace->cityName, entryPlace->country,
                                      entryPlace->countryName, *plan, language);
    }
    // Sent when a plan was found too: it records that the carry-over gave no order, and the last
    // word tells what took its place.
    ui().error("checkout", "carryover_missing",
               !plan                ? "order_list"
               : plan->cityReplaced ? "from_exit_country"
                                    : "from_exit");
  }
  if (!plan && !catalogue) {
    ui().error("checkout", "carryover_missing",
               exitCountry.empty() ? "order_list" : "catalog_unavailable");
  }
  co_return plan;
}

// An empty list counts as no list. Without a token a cached list is returned with no request, the
// scope's own first. Otherwise the list is requested up to twice, and a cached one from whichever
// account is the last resort.
Task<std::optional<std::vector<VpnCountry>>> NopayKeepFlow::_catalog() {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  if (!scope.accessToken()) {
    auto own = PackageListApi::peekCachedFullPackageList({.accountScope = scope});
    if (own && !own->empty()) co_return own;
    auto any = PackageListApi::peekAnyCachedFullPackageList();
    if (any && !any->empty()) co_return any;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    Task<DataOrFailure<std::vector<VpnCountry>>> loading =
        PackageListApi::getFullPackageList({.accountScope = scope, .isCurrent = {}});
    const DataOrFailure<std::vector<VpnCountry>> answer = co_await loading;
    if (answer.isSuccess() && answer.value() && !answer.value()->empty()) {
      co_return *answer.value();
    }
  }
  auto any = PackageListApi::peekAnyCachedFullPackageList();
  if (any && !any->empty()) co_return any;
  co_return std::nullopt;
}

// A known country in the view wins, along with the view's switch: " ru " becomes "RU". Blank text
// or "unknown" in upper or lower case falls back to the cart's choice.
std::optional<CarryoverDirect> NopayKeepFlow::_testDirect(
    const std::optional<NopayTestCart>& cart) const {
  const std::string country = upperAscii(npTrimBlanks(engine.view().directCountry));
  if (!country.empty() && country != "UNKNOWN") {
    return CarryoverDirect{.country = country, .on = engine.view().ruDirect};
  }
  if (cart) return cart->direct;
  return std::nullopt;
}

// A pair whose pair price is missing or blank shows the single price. With neither, the package's
// first price is used, so "4.99" and "EUR" give "4.99 EUR". No text at all gives none.
std::optional<std::string> NopayKeepFlow::_priceShown(const NopayOrderPlan& plan) const {
  std::string text;
  if (const auto& prices = engine.view().prices) {
    std::optional<std::string> line;
    if (plan.pair) line = prices->inputs.pairPrice();
    if (!line || npTrimBlanks(*line).empty()) line = prices->inputs.onePrice();
    if (line) text = npTrimBlanks(*line);
  }
  if (text.empty() && !plan.package.pricing.empty()) {
    const Pricing& first = plan.package.pricing.front();
    if (!first.price.empty()) text = first.price + " " + first.currency;
  }
  if (text.empty()) return std::nullopt;
  // Characters, not bytes: a cut inside a letter would leave the event unreadable.
  return firstChars(text, kPriceShownMax);
}

void NopayKeepFlow::_cartOpened(const std::string& route, bool signedInFirst,
                                const std::optional<NopayOrderPlan>& plan) {
  nlohmann::ordered_json props = {
      {"source", entry.source},
      {"route", route},
      {"tab", entry.shared ? "shared" : "personal"},
      {"trial", entry.trial || trial},
      {"one_time", entry.oneTime},
  };
  // Without a plan both keys are absent rather than false, which keeps the order list apart from a
  // single-server plan.
  if (plan) {
    props["pair"] = plan->pair;
    props["city_replaced"] = plan->cityReplaced;
  }
  props["signed_in_first"] = signedInFirst;
  nopayKeepSeams().appEvent("purchase_entry_opened", std::move(props));
}

// The sink and the two choice flags are shared through `NopayCheckoutBridge`, so one page is
// bridged at a time. The flags are cleared before the page rather than after it, because
// `_afterCheckout` reads them once the page has closed, and a choice left from an earlier checkout
// would falsify its result.
Task<void> NopayKeepFlow::_bridged(std::function<Task<void>()> action) {
  const Alive alive = _alive();
  NopayUiEvents* events = &ui();
  NopayCheckoutBridge::sink() = [events, alive](std::string step, std::optional<std::string> method,
                                                std::optional<int64_t> invoiceId) {
    if (alive) events->checkoutStep(std::move(step), std::move(method), invoiceId);
  };
  NopayCheckoutBridge::trialChosen() = false;
  NopayCheckoutBridge::oneTimeChosen() = false;
  // A destructor removes the sink on a normal end, on the early return and when the action throws.
  struct Unhook {
    ~Unhook() { NopayCheckoutBridge::sink().reset(); }
  } unhook;
  if (!action) co_return;
  Task<void> running = action();
  co_await running;
}

Task<void> NopayKeepFlow::_split(NopayOrderPlan plan, bool direct, AccountRequestScope scope,
                                 bool proven,
                                 std::shared_ptr<const NopayCarryoverSession> session) {
  const Alive alive = _alive();
  // A choice made for an account no longer in force is not sent, and a pending one of the same
  // capture is dropped with it.
  if (!scope.isCurrentNativeSession()) {
    if (pendingSplit && pendingSplit->scope.sameCapture(scope)) pendingSplit.reset();
    co_return;
  }
  // Only reported: the request still goes out, without the carry-over.
  if (proven && !session) ui().error("checkout", "split_intent_unproven", "ordinary_intent");
  SplitIntentArgs args{.scope = scope,
                       .homeDirect = direct,
                       .isCurrent = [scope] { return scope.isCurrentNativeSession(); },
                       .entryPackageId = plan.package.id,
                       .entryServiceId = std::nullopt,
                       .exitPackageId = std::nullopt,
                       .exitServiceId = std::nullopt,
                       .nopayCarryover = std::nullopt,
                       .rules = {}};
  if (session) args.nopayCarryover = session->carryover();
  // For a pair `plan.package` is sent as the entry and the exit's package comes from `exitOnly`. A
  // single order fills the entry id alone.
  if (plan.pair && plan.exitOnly) args.exitPackageId = plan.exitOnly->package.id;
  bool saved = false;
  try {
    Task<bool> sending = SplitIntentApi::setSplitIntent(std::move(args));
    saved = co_await sending;
  } catch (const std::exception&) {
    saved = false;
  }
  if (!alive) co_return;
  // The account may have changed during the request. If it did, the answer no longer matters and
  // only that account's pending split is cleared; otherwise success clears the pending split and
  // failure replaces it with this one.
  if (scope.isCurrentNativeSession()) {
    if (saved) {
      pendingSplit.reset();
    } else {
      pendingSplit = NopayPendingSplit{std::move(plan), direct, scope, std::move(session), proven};
    }
  } else if (pendingSplit && pendingSplit->scope.sameCapture(scope)) {
    pendingSplit.reset();
  }
}

Task<void> NopayKeepFlow::_resendSplit() {
  std::optional<NopayPendingSplit> pending = std::move(pendingSplit);
  // Moving out of an optional leaves it holding a value, so it is emptied explicitly. `_split` may
  // fill it again if this attempt fails too.
  pendingSplit.reset();
  if (!pending || !pending->scope.isCurrentNativeSession()) co_return;
  ui().error("checkout", "split_intent_unsent", "retry_after_paid");
  Task<void> sending = _split(std::move(pending->plan), pending->direct, pending->scope,
                              pending->proven, std::move(pending->session));
  co_await sending;
}

}  // namespace quelvo

/*
 * Takes a user from a tested route to its checkout, signing in or changing account on the way.
 * keep() and openTestCart() each set `trial` and `entry` and then run _checkout, while
 * signInForBonus() just signs in; `busy` keeps these from overlapping. Every wait may outlast the
 * flow or the account, so an Alive token is tested before members are used again and a captured
 * account scope is compared with the current session. A failed test is thrown as NopayKeepGone or
 * NopayAccountSuperseded and caught in the outer operation. Pages and sheets are opened through
 * replaceable seams.
 */
#include "features/nopay/checkout/nopay_keep_flow.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo {
namespace {

// Clears `busy` however the operation ends, unless the flow is gone.
class NopayBusyOff {
 public:
  NopayBusyOff(NopayKeepFlow& flow, Alive alive) : flow_(flow), alive_(std::move(alive)) {}
  ~NopayBusyOff() {
    // The guard lives in a coroutine that can end after the flow is destroyed, so the reference
    // may be used just while the token holds.
    if (alive_) flow_._setBusy(false);
  }
  // A copy would clear `busy` when it was destroyed, while the operation was still running.
  NopayBusyOff(const NopayBusyOff&) = delete;
  NopayBusyOff& operator=(const NopayBusyOff&) = delete;

 private:
  NopayKeepFlow& flow_;
  Alive alive_;
};

}  // namespace

// Of the two e-mail choices, `email` leads to creating an account and `login` to entering an
// existing one.
NopayAuthMethod nopaySigninAuthMethod(NopaySigninChoice choice) {
  switch (choice) {
    case NopaySigninChoice::apple:
      return NopayAuthMethod::apple;
    case NopaySigninChoice::google:
      return NopayAuthMethod::google;
    case NopaySigninChoice::email:
      return NopayAuthMethod::emailSignup;
    case NopaySigninChoice::login:
      return NopayAuthMethod::emailLogin;
  }
  // Reached just by a value outside the enumerators; it ends as a plain e-mail login.
  return NopayAuthMethod::emailLogin;
}

namespace {

// Default seam that answers like a dismissed sheet, so _signIn returns none and opens no sign-in
// page.
Task<std::optional<NopaySigninChoice>> noKeepSignin(BuildContext&, NopayEngine&,
                                                    std::shared_ptr<const NopaySigninCopy>,
                                                    NpRegisterReason) {
  return readyTask(std::optional<NopaySigninChoice>{});
}
// Answers that the user does not want to sign in, which makes _runKeep stop with
// "other_account_dismissed".
Task<bool> noKeepOtherAccount(BuildContext&, NopayEngine&, std::optional<std::string>,
                              std::optional<std::string>) {
  return readyTask(false);
}
Task<void> noKeepAuthPage(BuildContext&, NopayAuthMethod) { return readyTask(); }
Task<void> noKeepPurchase(BuildContext&, NopayPurchaseArgs) { return readyTask(); }

constexpr WireNameTable<NopaySigninChoice, 4> kSigninChoiceNames{{
    {NopaySigninChoice::apple, "apple"},
    {NopaySigninChoice::google, "google"},
    {NopaySigninChoice::email, "email"},
    {NopaySigninChoice::login, "login"},
}};

}  // namespace

// A value missing from the table becomes "login", in line with the fallback of
// nopaySigninAuthMethod.
std::string toString(NopaySigninChoice choice) {
  return std::string(wireNameIn(kSigninChoiceNames, choice).value_or("login"));
}

// The order matters: std::invalid_argument and std::out_of_range derive from std::logic_error, so
// the base classes are tested after them, or the narrower names would never be returned. The
// result is just the type's name; the error's message is not read, so it does not reach the
// reports.
std::string nopayErrorTypeName(const std::exception& error) {
  if (dynamic_cast<const NopayAccountSuperseded*>(&error)) return "NopayAccountSuperseded";
  if (dynamic_cast<const NopayError*>(&error)) return "NopayError";
  if (dynamic_cast<const NopayTransportException*>(&error)) return "NopayTransportException";
  if (dynamic_cast<const StateError*>(&error)) return "StateError";
  if (dynamic_cast<const std::invalid_argument*>(&error)) return "invalid_argument";
  if (dynamic_cast<const std::out_of_range*>(&error)) return "out_of_range";
  if (dynamic_cast<const std::logic_error*>(&error)) return "logic_error";
  if (dynamic_cast<const std::runtime_error*>(&error)) return "runtime_error";
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "bad_alloc";
  return "exception";
}

// One table for the whole process, created on the first call and returned by mutable reference.
// Replacing a seam therefore affects every flow from its next use on.
NopayKeepSeams& nopayKeepSeams() {
  static NopayKeepSeams seams{
      {"NopaySigninSheet", noKeepSignin},
      {"NopayOtherAccountSheet", noKeepOtherAccount},
      {"NopayAuthPage", noKeepAuthPage},
      {"NopayPurchasePage", noKeepPurchase},
      {"NopayAppEvent",
       [](const std::string& name, nlohmann::ordered_json props) {
         AppActionEvents::send(name, std::move(props), /*anywhere=*/true);
       }},
  };
  return seams;
}

NopayKeepFlow::NopayKeepFlow(NopayEngine& e, NopayKeepHost h) : engine(e), host(std::move(h)) {}

// Reads and clears in one step, so an interrupted keep is resumed at most once; a second call
// returns none.
std::optional<NpRegisterReason> NopayKeepFlow::takePendingKeepReason() {
  auto reason = pendingReason;
  pendingReason.reset();
  return reason;
}

// Either source is enough, since the engine's view and the service's own session may not change at
// the same moment.
bool NopayKeepFlow::_signedIn(const NopayEngine& engine) {
  return engine.view().signedIn || MyAPI::auth();
}

// Drops the pending split before throwing, but just when it came from the same capture; one that
// belongs to another session is left in place.
void NopayKeepFlow::_requireCurrent(const AccountRequestScope& scope) {
  if (scope.isCurrentNativeSession()) return;
  if (pendingSplit && pendingSplit->scope.sameCapture(scope)) pendingSplit.reset();
  throw NopayAccountSuperseded();
}

// Run after a wait. The flow comes in as a pointer and is touched just after `alive` has passed,
// because by then the object may already be destroyed.
void NopayKeepFlow::_after(NopayKeepFlow* self, const Alive& alive,
                           const AccountRequestScope& scope) {
  if (!alive) throw NopayKeepGone{};
  self->_requireCurrent(scope);
}

// A host without a reload callback makes this a no-op that skips the account check too, as nothing
// was waited for.
Task<void> NopayKeepFlow::_reloadServices(Alive alive, AccountRequestScope scope) {
  if (!host.reloadServices) co_return;
  Task<void> reloading = host.reloadServices();
  co_await reloading;
  _after(this, alive, scope);
}

// The services are reloaded before the engine, and the check inside _reloadServices throws before
// `engine` is reached if the flow ended during that wait.
Task<void> NopayKeepFlow::_reloadSignedIn(Alive alive, AccountRequestScope scope) {
  Task<void> reloading = _reloadServices(alive, scope);
  co_await reloading;
  Task<void> refreshing = engine.refresh(true);
  co_await refreshing;
  _after(this, alive, scope);
}

// openTestCart sets entry.keep to false, so its checkout does not report results of a keep. An
// empty detail is sent as no value.
void NopayKeepFlow::_keepResult(const std::string& result, const std::string& reason,
                                const std::string& detail) {
  if (!entry.keep) return;
  ui().keepResult(result, reason,
                  detail.empty() ? std::nullopt : std::optional<std::string>(detail));
}

Task<void> NopayKeepFlow::_push(NopayFlowContext ctx, NopayAuthMethod method) {
  BuildContext* context = ctx.get();
  if (!context) co_return;
  Task<void> page = nopayKeepSeams().authPage(*context, method);
  co_await page;
}

// The page returns nothing, so the outcome is read from the service once it has closed. That also
// covers a page that could not open because the screen had gone.
Task<bool> NopayKeepFlow::_authPage(NopayFlowContext ctx, NopayAuthMethod method, Alive alive) {
  Task<void> page = _push(std::move(ctx), method);
  co_await page;
  if (!alive) throw NopayKeepGone{};
  const bool signedIn = MyAPI::auth();
  ui().authResult(signedIn ? std::nullopt : std::optional<std::string>("not_completed"),
                  std::string(nopayAuthMethodWire(method)), signedIn);
  co_return signedIn;
}

Task<void> NopayKeepFlow::keep(NopayFlowContext ctx, bool preferTrial, NpRegisterReason reason) {
  pendingReason.reset();
  const Alive alive = _alive();
  // A keep is already running: the second call waits for that one and starts nothing new. It can
  // turn `trial` on but not off, so a preference for the trial from either tap holds.
  if (busy() && running) {
    trial = trial || preferTrial;
    // Works on a copy of the task, because the first caller may reset `running` before this wait
    // is over.
    const Task<void> joined = *running;
    co_await joined;
    co_return;
  }
  ui().tap(NpTarget::keep, engine.view().remainingSeconds);
  // Busy without a running keep means a test cart or a bonus sign-in holds the flow. There is no
  // keep to join, so the tap is refused with a message.
  if (busy()) {
    trial = trial || preferTrial;
    ui().keepResult("refused", "busy");
    if (BuildContext* context = ctx.get()) NopaySnackbars::keepBusy(*context, ui());
    co_return;
  }
  _setBusy(true);
  const auto& prices = engine.view().prices;
  trial = preferTrial || (prices && prices->inputs.trialAvailable());
  // Starts from a default entry so that the source and switches of an earlier test cart do not
  // leak into this keep.
  entry = NopayCartEntry{};
  const Task<void> sequence = _runKeep(std::move(ctx), reason);
  running = sequence;
  try {
    co_await sequence;
  } catch (...) {
    // A newer keep may have stored its own task meanwhile, so the task is cleared just when it is
    // still this one. `alive` comes first because `running` is a member.
    if (alive && running && running->state() == sequence.state()) running.reset();
    throw;
  }
  if (alive && running && running->state() == sequence.state()) running.reset();
}

// Signed-out users go straight to _checkout. For signed-in users the engine decides first: another
// account leads through a sheet and a new login, an existing service leads to a reload, and any
// other result goes on to checkout.
Task<void> NopayKeepFlow::_runKeep(NopayFlowContext ctx, NpRegisterReason reason) {
  const Alive alive = _alive();
  NopayBusyOff off(*this, alive);
  try {
    // Captured before the first wait, so that a change of account during any later step is noticed
    // by _after.
    AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    std::string why = "ok";
    if (_signedIn(engine)) {
      Task<NopayKeepResult> asking = engine.keepSignedIn();
      NopayKeepResult result = co_await asking;
      _after(this, alive, scope);
      if (result == NopayKeepResult::otherAccount) {
        if (!ctx.mounted()) {
          ui().keepResult("refused", "left_screen");
          co_return;
        }
        std::optional<std::string> hint;
        std::optional<std::string> hintKind;
        // Just the live engine carries a hint about the other account; with any other engine the
        // sheet gets none.
        if (auto* live = dynamic_cast<NopayLiveEngine*>(&engine); live && live->otherAccountHint) {
          hint = live->otherAccountHint->first;
          hintKind = live->otherAccountHint->second;
        }
        Task<bool> sheet = nopayKeepSeams().otherAccount(*ctx.get(), engine, hint, hintKind);
        const bool wantsSignIn = co_await sheet;
        _after(this, alive, scope);
        if (!wantsSignIn || !ctx.mounted()) {
          ui().keepResult("refused", "other_account_dismissed");
          co_return;
        }
        ui().tap(NpTarget::sheetLogin);
        Task<bool> signing = _authPage(ctx, NopayAuthMethod::emailLogin, alive);
        const bool signedIn = co_await signing;
        if (!signedIn || !ctx.mounted()) {
          ui().keepResult("refused", "signin_not_completed");
          co_return;
        }
        // The login has replaced the session, so the scope is captured anew; checking against the
        // earlier one would throw NopayAccountSuperseded at the next step.
        scope = MyAPI::captureAccountRequestScope();
        Task<void> reloading = _reloadSignedIn(alive, scope);
        co_await reloading;
        // With no service of their own, or no callback to count them, the engine is asked again
        // for the new account. With one or more, it is told so and the result becomes hasService
        // without asking.
        if (!host.ownVpnCount || host.ownVpnCount() < 1) {
          Task<NopayKeepResult> again = engine.keepSignedIn();
          result = co_await again;
          _after(this, alive, scope);
        } else {
          Task<void> found = engine.ownVpnFound();
          co_await found;
          _after(this, alive, scope);
          result = NopayKeepResult::hasService;
        }
        // A second answer of "other account" ends the attempt, so the user is not sent round the
        // same sheet again.
        if (result == NopayKeepResult::otherAccount) {
          ui().keepResult("refused", "other_account");
          if (BuildContext* context = ctx.get()) NopaySnackbars::keepFailed(*context, ui());
          co_return;
        }
      }
      if (result == NopayKeepResult::hasService) {
        Task<void> reloading = _reloadServices(alive, scope);
        co_await reloading;
        why = "has_service";
      }
    }
    if (!ctx.mounted()) {
      ui().keepResult("refused", "left_screen");
      co_return;
    }
    Task<void> checkout = _checkout(ctx, scope, why, reason);
    co_await checkout;
  } catch (const NopayKeepGone&) {
    // The flow no longer exists, so nothing can be reported: ui() would itself read the destroyed
    // object.
    co_return;
  } catch (const NopayAccountSuperseded&) {
    if (alive) ui().keepResult("refused", "account_changed");
  } catch (const std::exception& error) {
    if (!alive) co_return;
    ui().keepResult("refused", "error", nopayErrorTypeName(error));
    if (BuildContext* context = ctx.get()) NopaySnackbars::keepFailed(*context, ui());
  }
}

// True means the request has been dealt with, including when it was refused as busy or failed with
// a message. False is returned in one case, when no tested route applies, after an event that
// names the order list as the route.
Task<bool> NopayKeepFlow::openTestCart(NopayFlowContext ctx, NopayTestCartRequest request) {
  pendingReason.reset();
  if (busy()) {
    ui().error("checkout", "test_cart_busy", request.source);
    if (BuildContext* context = ctx.get()) NopaySnackbars::keepBusy(*context, ui());
    co_return true;
  }
  const Alive alive = _alive();
  const bool freeEntry = request.hasSavedFreeService || request.source == "free_home_strip" ||
                         request.source == "free_home_card";
  // Set before the lookup below, which may wait, so that a second tap cannot start another cart
  // meanwhile.
  _setBusy(true);
  bool tested = false;
  if (!freeEntry) {
    // Looks for a test in three places, cheapest first: the exit place in the view, the live
    // engine's current cart, then a request through testCart().
    tested = !engine.view().exitPlace.country.empty();
    if (!tested) {
      if (auto* live = dynamic_cast<NopayLiveEngine*>(&engine))
        tested = live->_cartForNow().has_value();
    }
    if (!tested) {
      try {
        Task<std::optional<NopayTestCart>> reading = engine.testCart();
        const std::optional<NopayTestCart> cart = co_await reading;
        if (!alive) co_return true;
        tested = cart.has_value();
      } catch (const std::exception&) {
        // A failed lookup counts as having no test, so the user still reaches the order list.
        if (!alive) co_return true;
      }
    }
  }
  // One-time and shared purchases rule the trial out: trial = true with oneTime = true gives
  // false.
  const bool wantsTrial =
      !request.oneTime && (request.trialOffer || request.trial) && !request.shared;
  if (!tested) {
    // Cleared by hand, since the guard that clears it on the other path is created further down.
    _setBusy(false);
    nopayKeepSeams().appEvent("purchase_entry_opened",
                              {{"source", request.source},
                               {"route", "order_list"},
                               {"reason", freeEntry ? "free_entry" : "no_test"},
                               {"tab", request.shared ? "shared" : "personal"},
                               {"trial", wantsTrial},
                               {"one_time", request.oneTime && !request.shared}});
    co_return false;
  }
  NopayBusyOff off(*this, alive);
  trial = wantsTrial;
  // Shared wins over one-time: a request with both set is stored as shared with oneTime false.
  entry = NopayCartEntry{.keep = false,
                         .source = request.source,
                         .trial = wantsTrial,
                         .oneTime = request.oneTime && !request.shared,
                         .shared = request.shared,
                         .fallback = request.fallback};
  try {
    Task<void> checkout =
        _checkout(ctx, MyAPI::captureAccountRequestScope(), "ok", NpRegisterReason::keep);
    co_await checkout;
  } catch (const NopayKeepGone&) {
    co_return true;
  } catch (const NopayAccountSuperseded&) {
  } catch (const std::exception& error) {
    if (alive) {
      ui().error("checkout", "test_cart", nopayErrorTypeName(error));
      if (BuildContext* context = ctx.get()) NopaySnackbars::keepFailed(*context, ui());
    }
  }
  // Put back to the default so that the cart's source and switches do not outlive it.
  if (alive) entry = NopayCartEntry{};
  co_return true;
}

// Returns the new account's scope, or none when the sheet was dismissed, the screen has gone or
// the login was not completed. If the flow or the account changes on the way it throws, and the
// caller's handlers end the operation.
Task<std::optional<AccountRequestScope>> NopayKeepFlow::_signIn(NopayFlowContext ctx,
                                                                NpRegisterReason reason) {
  BuildContext* context = ctx.get();
  if (!context) co_return std::nullopt;
  const Alive alive = _alive();
  std::shared_ptr<const NopaySigninCopy> copy = signinCopy ? signinCopy() : nullptr;
  Task<std::optional<NopaySigninChoice>> sheet =
      nopayKeepSeams().signin(*context, engine, std::move(copy), reason);
  const std::optional<NopaySigninChoice> choice = co_await sheet;
  if (!alive) throw NopayKeepGone{};
  if (!choice || !ctx.mounted()) co_return std::nullopt;
  Task<bool> signing = _authPage(ctx, nopaySigninAuthMethod(*choice), alive);
  const bool signedIn = co_await signing;
  if (!signedIn) {
    // Remembered so that takePendingKeepReason can pick the keep up again later. A bonus sign-in
    // has no keep behind it, so it leaves no reason.
    if (reason != NpRegisterReason::bonus) pendingReason = reason;
    co_return std::nullopt;
  }
  pendingReason.reset();
  // Captured after the login, so the reloads below are checked against the account that has just
  // signed in.
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  Task<void> reloading = _reloadSignedIn(alive, scope);
  co_await reloading;
  if (host.ownVpnCount && host.ownVpnCount() > 0) {
    Task<void> found = engine.ownVpnFound();
    co_await found;
    _after(this, alive, scope);
  }
  co_return scope;
}

// Does nothing while another operation runs, and shows no message. The scope from _signIn is not
// needed here: the reloads it has done are the whole effect.
Task<void> NopayKeepFlow::signInForBonus(NopayFlowContext ctx) {
  if (busy()) co_return;
  const Alive alive = _alive();
  _setBusy(true);
  NopayBusyOff off(*this, alive);
  try {
    Task<std::optional<AccountRequestScope>> signing = _signIn(ctx, NpRegisterReason::bonus);
    co_await signing;
  } catch (const NopayKeepGone&) {
  } catch (const NopayAccountSuperseded&) {
  }
}

}  // namespace quelvo

/*
 * Finds out whether the checkout brought a new service and, if so, moves the device from the
 * trial's tunnel to it. `_afterCheckout` compares the count of own services with the one taken
 * before the purchase and, when it grew, awaits `switchToPaid`. That hands the tunnel over,
 * retries the connection through `nopayConnectFreshVpn`, resends an unsaved split and opens the
 * closing page. The user may sign out or leave during a wait, so the `Alive` mark and the account
 * scope are checked again before the switch goes on.
 */
#include "features/nopay/checkout/nopay_after_payment.h"

#include <chrono>
#include <exception>
#include <utility>

#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/events/nopay_test_cart.h"
#include "services/my_api/my_api.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

// Puts `busy` back as it was before the switch however the switch ends, unless the flow is gone:
// a keep or test-cart checkout that held it already clears it itself.
class NopaySwitchBusy {
 public:
  // Members are initialised before the body runs, so `before_` holds the flag as the switch found
  // it, not the `true` set here.
  NopaySwitchBusy(NopayKeepFlow& flow, Alive alive)
      : flow_(flow), alive_(std::move(alive)), before_(flow.busy()) {
    flow_._setBusy(true);
  }
  ~NopaySwitchBusy() {
    if (alive_ && !before_) flow_._setBusy(false);
  }
  NopaySwitchBusy(const NopaySwitchBusy&) = delete;
  NopaySwitchBusy& operator=(const NopaySwitchBusy&) = delete;

 private:
  NopayKeepFlow& flow_;
  Alive alive_;
  bool before_;
};

void dropSplitOf(NopayKeepFlow& flow, const AccountRequestScope& scope) {
  if (flow.pendingSplit && flow.pendingSplit->scope.sameCapture(scope)) flow.pendingSplit.reset();
}

}  // namespace

Task<bool> nopayConnectFreshVpn(std::function<bool()> stillWanted,
                                std::function<Task<bool>()> connect) {
  const MonoTime deadline = scheduler().now() + kNopayConnectFreshLimit;
  for (;;) {
    bool ok = false;
    try {
      if (connect) {
        Task<bool> trying = connect();
        ok = co_await trying;
      }
    } catch (const std::exception&) {
      ok = false;
    }
    if (ok) co_return true;
    if (!stillWanted || !stillWanted()) co_return false;
    // The deadline is fixed before the first try, so time spent connecting counts too. A try that
    // fails at 141 s gets another at 149 s; one that fails at 142 s would resume at 150 s, so the
    // loop ends.
    if (scheduler().now() + kNopayConnectFreshWait >= deadline) co_return false;
    Task<void> waiting = sleep(kNopayConnectFreshWait);
    co_await waiting;
    if (!stillWanted()) co_return false;
  }
}

Task<void> NopayKeepFlow::_afterCheckout(NopayFlowContext ctx, std::optional<NopayOrderPlan> plan,
                                         AccountRequestScope scope, int64_t ownBefore,
                                         bool direct) {
  const Alive alive = _alive();
  _requireCurrent(scope);
  if (!_signedIn(engine)) {
    ui().checkoutResult("returned", _openMode());
    co_return;
  }
  // The reload has to finish before the count is read. With `ownBefore` 1, a count of 2 means
  // bought; a count of 1, or no counter at all, means not.
  if (host.reloadServices) {
    Task<void> reloading = host.reloadServices();
    co_await reloading;
    _after(this, alive, scope);
  }
  const bool bought = host.ownVpnCount && ownBefore < host.ownVpnCount();
  std::string result = "returned";
  if (bought) {
    const bool oneTime = entry.oneTime || NopayCheckoutBridge::oneTimeChosen();
    // The trial choice outranks the one-time choice, and a keep entry reports "paid" even when
    // one-time was chosen.
    if (NopayCheckoutBridge::trialChosen()) {
      result = "card_trial";
    } else if (entry.keep || !oneTime) {
      result = "paid";
    } else {
      result = "one_time";
    }
  }
  ui().checkoutResult(result, _openMode());
  if (!bought || !ctx.mounted()) co_return;
  Task<void> switching = switchToPaid(ctx, std::move(plan), direct, scope);
  co_await switching;
}

Task<void> NopayKeepFlow::switchToPaid(NopayFlowContext ctx, std::optional<NopayOrderPlan> plan,
                                       bool direct,
                                       std::optional<AccountRequestScope> accountScope) {
  const Alive alive = _alive();
  if (!accountScope && checkoutScope && !checkoutScope->isCurrentNativeSession()) {
    // The purchase the home page noticed belongs to an account that is gone.
    const AccountRequestScope gone = *checkoutScope;
    checkoutScope.reset();
    checkoutOpened = false;
    dropSplitOf(*this, gone);
    ui().error("checkout", "account_changed", "switch_to_paid");
    Task<void> found = engine.ownVpnFound();
    co_await found;
    if (!alive || !host.reloadServices) co_return;
    Task<void> reloading = host.reloadServices();
    co_await reloading;
    co_return;
  }
  const AccountRequestScope scope = accountScope    ? *accountScope
                                    : checkoutScope ? *checkoutScope
                                                    : MyAPI::captureAccountRequestScope();
  if (!scope.isCurrentNativeSession()) {
    dropSplitOf(*this, scope);
    co_return;
  }
  // Stands before the `switched` check, so a repeated call still forgets the cart.
  spawn(engine.forgetTestCart(), "nopay forget cart");
  if (switched) co_return;
  // Set before the first wait, so a second call arriving while this one is suspended returns above
  // instead of switching twice.
  switched = true;
  // Lives until the coroutine ends, so the flow stays busy while the closing page is open, and
  // early returns restore the flag too.
  NopaySwitchBusy holding(*this, alive);
  const MonoTime startedAt = scheduler().now();

  try {
    Task<void> handing = engine.handOverTunnel();
    co_await handing;
  } catch (const std::exception&) {
  }
  if (!alive || !scope.isCurrentNativeSession()) co_return;
  try {
    MyAPI::dropPooledConnections();
  } catch (const std::exception&) {
  }
  // Copied out of `host`, so the retries do not reach into a flow that may be gone by then.
  std::function<Task<bool>()> connect = host.connectOwn;
  Task<bool> connecting = nopayConnectFreshVpn(
      [ctx, scope] { return ctx.mounted() && scope.isCurrentNativeSession(); },
      [connect]() -> Task<bool> { return connect ? connect() : readyTask(false); });
  const bool connected = co_await connecting;
  if (!alive || !scope.isCurrentNativeSession()) co_return;

  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - startedAt).count();
  ui().serviceSwitched(connected ? std::nullopt : std::optional<std::string>("connect_failed"),
                       static_cast<int64_t>(ms), connected);
  // Sent even when the connection failed, because the purchase stands; the split waits for a
  // working connection.
  spawn(engine.paid(), "nopay paid");
  if (connected) spawn(_resendSplit(), "nopay split resend");
  BuildContext* where = ctx.get();
  if (!plan || !where) co_return;
  Task<std::any> page = pages().open(*where, kNopayYoursPageRoute,
                                     NopayYoursArgs{&engine, std::move(*plan), connected, direct});
  co_await page;
}

}  // namespace quelvo

// The check window of the fixer on home: opened only on a check hold that carries a gate, closed
// once (every request answers the one closing), with its 110 s limit and the 35 s limit of the
// return of the VPN.
#include "features/autofix/autofix_network.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "pages/home/autofix_on_home.h"
#include "pages/home/home_context.h"
#include "pages/home/home_page.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_vpn/stores/vpn_desired_state.h"

namespace quelvo {

namespace {

const char* autofixWindowFlag(bool value) { return value ? "true" : "false"; }

// The window's hold goes after the page: nothing of the page is touched.
Task<void> releaseAfterDispose(std::shared_ptr<HomeEngine> engine, AutofixOffWindowPtr window) {
  // Same order as in closeSteps: the proxy stops while the hold still stands, then the hold ends.
  // The engine is passed as a shared pointer because the page may be destroyed before this
  // finishes.
  if (window->bypassStarted) {
    auto stopping = AutofixBypassProxy::stop();
    co_await stopping;
  }
  auto ending = engine->endCheckHold(window->hold);
  co_await ending;
}

}  // namespace

// Runs synchronously, so whatever needs awaiting is spawned. If a close is already under way, its
// own steps stop the proxy and end the hold; spawning the release as well would end the same hold
// twice.
void AutofixOnHome::dispose() {
  auto& recorded = ctx_.model().autofix._autofixWindow;
  // A copy, not a reference: the reset below empties the recorded pointer while the window is
  // still needed.
  const AutofixOffWindowPtr window = recorded;
  if (!window || window->closed) return;
  window->timer.cancel();
  window->closed = true;
  recorded.reset();
  ReconnectHold::setCheckWindow(false);
  if (!window->closing) spawn(releaseAfterDispose(ctx_.enginePtr(), window), "autofix hold");
}

// Owners are compared by address, so a window belonging to another owner counts as no window here.
AutofixOffWindowPtr AutofixOnHome::openWindowOf(const HomeAutofixOwner& owner) const {
  if (!owner.mounted()) return nullptr;
  const auto& window = ctx_.model().autofix._autofixWindow;
  if (!window || window->closed || window->owner.get() != &owner) return nullptr;
  return window;
}

// ---- the check window ----

Task<void> AutofixOnHome::_autofixOpenWindow(HomeAutofixOwnerPtr owner) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  std::shared_ptr<HomeEngine> engine = ctx->enginePtr();
  if (openWindowOf(*owner)) co_return;
  auto& m = ctx->model();
  // Whatever is still recorded belongs to another owner or is no longer open. It is closed without
  // restoring the VPN and not waited for; closeSteps clears the record only if it still points to
  // its own window, so a late finish cannot wipe the new one.
  if (const auto recorded = m.autofix._autofixWindow) {
    spawn(_autofixCloseWindow(recorded, false), "autofix window replaced");
  }
  ActiveServicePtr service;
  for (const auto& s : m.services._services) {
    if (s && s->id == owner->startServiceId) {
      service = s;
      break;
    }
  }
  if (!service) service = m.selection._selectedService;
  if (!service) co_return;
  auto holding = engine->holdForCheck(*service, owner->startProtocol);
  const HomeCheckHoldPtr hold = co_await holding;
  if (!hold || !hold->gated()) co_return;
  auto window = std::make_shared<AutofixOffWindow>();
  window->owner = owner;
  window->hold = hold;
  // dispose() may have run during the wait, before any window was recorded for it to find, so the
  // hold has to be ended here. Only the local engine pointer is used, as the page is gone.
  if (!alive) {
    spawn(engine->endCheckHold(hold), "autofix hold after the page");
    co_return;
  }
  // Recorded before the proxy is awaited, so that dispose() or a close request can find the window
  // in the meantime.
  m.autofix._autofixWindow = window;
  ReconnectHold::setCheckWindow(true);
  if (hold->appInsideHold()) {
    auto starting = AutofixBypassProxy::start();
    const std::optional<std::string> address = co_await starting;
    // The window may have been closed or replaced while the proxy was starting. bypassStarted was
    // still false then, so the closing did not stop the proxy and this branch must.
    if (!alive || window->closed || m.autofix._autofixWindow != window) {
      if (address) spawn(AutofixBypassProxy::stop(), "autofix bypass proxy");
      co_return;
    }
    ReconnectHold::setCheckProxy(address);
    window->bypassStarted = address.has_value();
    if (!address)
      engine->trace("autofix: bypass proxy not started, the check cannot reach the server");
  }
  // The limit counts from here, after the hold and the proxy are ready. The callback holds the
  // window weakly, since the window owns the timer, and checks alive before touching this.
  window->timer = scheduler().after(HomePage::autofixWindowLimit,
                                    [this, alive, weak = std::weak_ptr<AutofixOffWindow>(window)] {
                                      const auto w = weak.lock();
                                      if (alive && w) _autofixExpireWindow(w);
                                    });
  engine->trace("autofix: VPN off for the check, rest of the device held");
}

// Does nothing once the window is closed or while its reconnecting flag is set, so a running
// reconnect is not cut short by the limit.
void AutofixOnHome::_autofixExpireWindow(AutofixOffWindowPtr window) {
  if (window->closed || window->reconnecting) return;
  ctx_.engine().trace("autofix: the check ran out of time, bringing the VPN back");
  if (const auto controller = window->owner->controller.lock()) controller->expireCheck();
  spawn(_autofixCloseWindow(window, true), "autofix window expired");
}

Task<void> AutofixOnHome::_autofixCloseWindow(AutofixOffWindowPtr window, bool restore,
                                              bool respectDeadTunnel) {
  // Only a tunnel measured as false, together with a server check that is not all ok, cancels the
  // restore. A missing controller, missing facts or an unknown tunnel state leaves the request as
  // it was.
  if (restore && respectDeadTunnel) {
    const auto controller = window->owner->controller.lock();
    const auto facts = controller ? controller->facts() : std::nullopt;
    if (facts && facts->tunnel == false && !controller->serverAllOk()) {
      restore = false;
      spawn(VpnDesiredState::forget("autofix_dead_tunnel"), "autofix forget the wish");
    }
  }
  // The first call fixes the restore choice and later calls share its task: after a close with
  // restore=false, a second one with restore=true does not bring the VPN back.
  if (!window->closing) window->closing = closeSteps(window, restore);
  return *window->closing;
}

Task<void> AutofixOnHome::closeSteps(AutofixOffWindowPtr window, bool restore) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  std::shared_ptr<HomeEngine> engine = ctx->enginePtr();
  engine->trace(std::string("autofix: closing the window, restore=") + autofixWindowFlag(restore));
  window->timer.cancel();
  if (restore) {
    try {
      // The check window flag is still set at this point, so the reconnect goes through
      // bypassCheck. The window is not yet marked closed either, so openWindowOf still finds it
      // during the restore.
      auto restoring = ReconnectHold::bypassCheck([this, &window] {
        return withTimeout(_autofixRestoreConnect(window->owner, true),
                           HomePage::autofixRestoreLimit);
      });
      if (!co_await restoring) {
        engine->trace("autofix: the VPN did not come back in time (timeout)");
      }
    } catch (...) {
      // Cancellation passes on; any other failure is only traced, so a VPN that does not return
      // cannot keep the steps below from running.
      rethrowIfCancelled();
      engine->trace("autofix: the VPN did not come back in time (" +
                    describeCurrentException().type + ")");
    }
  }
  window->closed = true;
  // Another window may have taken the record during the restore; its record and flag must stay.
  if (alive && ctx->model().autofix._autofixWindow == window) {
    ctx->model().autofix._autofixWindow.reset();
    ReconnectHold::setCheckWindow(false);
  }
  if (window->bypassStarted) {
    auto stopping = AutofixBypassProxy::stop();
    co_await stopping;
  }
  engine->trace("autofix: releasing the hold");
  // The hold ends last, after the restore attempt and the proxy stop, and through the local engine
  // pointer, so it also works when the page has gone.
  auto ending = engine->endCheckHold(window->hold);
  co_await ending;
  engine->trace("autofix: window closed");
}

}  // namespace quelvo

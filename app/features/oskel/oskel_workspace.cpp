/*
 * Runs the workspace around the assistant's panel: its size and height handle, its reactions to
 * account, tunnel, back button and controller changes, sign-in and clearing, and the scrolling
 * that follows the newest message. Listeners set up in initState lead into the handlers, which
 * read the shared controller and rebuild. Work that outlives a handler is a free coroutine that
 * gets an alive token and tests it, with the controller's generation, after waiting. Scrolling has
 * its own generation number, so a newer request or dispose ends an older run.
 */
#include "features/oskel/oskel_workspace.h"

#include <algorithm>
#include <cmath>

#include "features/oskel/oskel_seams.h"
#include "features/oskel/oskel_voice.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/back_listeners.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/lifecycle.h"
#include "widgets/root_view.h"

namespace quelvo {

// Works out the compact and current height and the margin that shrinks as the panel grows. With
// 800 available in a window of 900, gap is 56 and compact is min(462, 468, 744) = 462. A drag to
// 631 is halfway to 800, so t is 0.5 and the margin 28.
OskelPanelGeometry oskelPanelGeometry(double available, double windowHeight,
                                      std::optional<double> dragHeight, bool expanded) {
  OskelPanelGeometry g;
  g.available = std::max(0.0, available);
  g.gap = std::min(0.15 * g.available, 56.0);
  g.compact = std::max(0.0, std::min({0.46 * windowHeight + 48, 468.0, g.available - g.gap}));
  // The spare pixel also keeps the divisor of t above 1; with no space at all compact is 0,
  // nothing can be resized and t stays 0.
  g.canResize = g.available > g.compact + 1;
  double h = g.compact;
  if (g.canResize) {
    // A drag in progress wins over the expanded flag, so the panel follows the pointer until
    // release.
    if (dragHeight)
      h = *dragHeight;
    else if (expanded)
      h = g.available;
  }
  g.height = std::clamp(h, g.compact, std::max(g.compact, g.available));
  const double t = g.canResize ? (g.height - g.compact) / (g.available - g.compact) : 0;
  g.margin = g.gap * (1 - t);
  return g;
}

// A fast release goes by direction alone, and down means larger. A slow one goes to the nearer
// end: between 462 and 800 the middle is 631, so 630 falls back and 631 expands.
bool oskelReleaseExpands(double velocityDown, double dragHeight, const OskelPanelGeometry& g) {
  if (std::abs(velocityDown) >= kOskelFlingSpeed) return velocityDown > 0;
  return dragHeight >= (g.compact + g.available) / 2;
}

std::string oskelReplyLanguage(const std::string& language) {
  // The service's codes differ from the app's for Chinese, "zh" becoming "cn"; a language not
  // listed here gets English replies.
  if (language == "ru") return "ru";
  if (language == "zh") return "cn";
  return "en";
}

OskelRouteObserver& oskelRouteObserver() {
  // Process-wide: the root navigator holds it by pointer for the life of the process.
  static OskelRouteObserver* observer = new OskelRouteObserver();
  return *observer;
}

std::unique_ptr<StateBase> OskelWorkspace::createState() const {
  return std::make_unique<_OskelWorkspaceState>();
}

Widget MakeOskelWorkspace(Widget child) { return make<OskelWorkspace>(std::move(child)); }

// ---- life cycle ----

void _OskelWorkspaceState::initState() {
  _lifecycleListener = appLifecycle().addListener([](LifecycleState s) {
    if (s != LifecycleState::resumed) oskelVoiceHandleBackgrounded();
  });
  _backListener = addRootBackListener([this] { return _onBack(); });
  _accountListener = MyAPI::accountRevision().addListener([this] { _accountChanged(); });
  _controllerListener = oskelController().addListener([this] { _following(); });
  _tunnelListener = MyVPN::connectionRevision().addListener([this] { _tunnelChanged(); });
  OskelController& c = oskelController();
  // A draft may have been left before this workspace existed, when no listener could pick it up.
  if (auto draft = c.takeDraft()) _composer.setText(*draft);
  _wasOpen = c.isOpen;
  // Messages already present count as seen, so the first notification does not scroll for them.
  if (!c.messages.empty()) _lastSeenMessageId = c.messages.back().id;
}

void _OskelWorkspaceState::dispose() {
  // Ends a scroll run whose next frame callback is still queued.
  ++_scrollGeneration;
  _lifecycleListener.reset();
  _backListener.reset();
  _accountListener.reset();
  _controllerListener.reset();
  _tunnelListener.reset();
}

void _OskelWorkspaceState::_following() {
  OskelController& c = oskelController();
  if (auto draft = c.takeDraft()) _composer.setText(*draft);  // the cursor goes to its end
  std::optional<std::string> lastId;
  if (!c.messages.empty()) lastId = c.messages.back().id;
  // Opening the panel jumps to the end, as does the first message in an empty list; a later new
  // message is scrolled to with an animation. While closed, the last id is still recorded and
  // nothing scrolls.
  const bool justOpened = c.isOpen && !_wasOpen;
  _wasOpen = c.isOpen;
  if (c.isOpen && (justOpened || lastId != _lastSeenMessageId))
    _bottom(justOpened || !_lastSeenMessageId);
  _lastSeenMessageId = lastId;
  if (mounted()) setState();
}

void _OskelWorkspaceState::_accountChanged() {
  _noticeIds.clear();
  _noticeCounter = 0;
  _composer.clear();
  spawn(oskelVoiceCancel(), "oskel voice cancel");
  OskelController& c = oskelController();
  // The flag is kept through account changes that leave the user signed out and used up by the
  // first one that finds a sign-in.
  if (_reopenAfterSignIn && MyAPI::auth()) {
    c.isOpen = true;
    _reopenAfterSignIn = false;
  }
  c.reset();
  if (c.isOpen && MyAPI::auth()) spawn(c.load(), "oskel load");
}

std::function<bool()> _OskelWorkspaceState::_stillCurrent(Alive alive, AccountRequestScope scope,
                                                          bool nativeSession) {
  // The generation is fixed when the test is made, so callers must make it before their first
  // await; made later, it would accept the very change it should catch.
  const int64_t generation = oskelController()._generation;
  return [this, alive, scope, nativeSession, generation] {
    // alive comes first: the copy in the lambda can be read after the state is destroyed, while
    // mounted() cannot.
    return alive && mounted() &&
           (nativeSession ? scope.isCurrentNativeSession() : scope.isCurrent()) &&
           oskelController()._generation == generation;
  };
}

Task<void> oskelWorkspaceTunnelRun(_OskelWorkspaceState* state, Alive alive) {
  OskelController& c = oskelController();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const std::function<bool()> current = state->_stillCurrent(alive, scope, false);
  TunnelStatus status = TunnelStatus::unknown;
  try {
    auto reading = oskelSeams().vpnStatus();
    status = co_await reading;
  } catch (const std::exception&) {
    // A failed status read confirms nothing; the next tunnel change tries again if an action still
    // waits.
    co_return;
  }
  // Pending device actions are confirmed only for a tunnel now connected and for the same account
  // and conversation as when the read began.
  if (!current() || status != TunnelStatus::connected) co_return;
  auto confirming = c.autoConfirmDeviceActions(true, MyVPN::state().activeServiceId, scope);
  co_await confirming;
}

void _OskelWorkspaceState::_tunnelChanged() {
  const OskelController& c = oskelController();
  bool waiting = false;
  for (const OskelMessage& m : c.messages)
    for (const OskelAction& a : m.actions) {
      // The controller's view of the action is tested rather than the one stored in the message.
      // Without a pending or failed connect action the status is not read at all.
      const OskelAction view = c.actionView(a);
      if (view.kind == "app_vpn_connect" && (view.isPending() || view.status == "failed"))
        waiting = true;
    }
  if (waiting) spawn(oskelWorkspaceTunnelRun(this, alive()), "oskel tunnel change");
}

bool _OskelWorkspaceState::_onBack() {
  // The result says whether the back press was used: false when the panel was already closed.
  if (!oskelController().isOpen) return false;
  _close();
  return true;
}

// ---- operations ----

void _OskelWorkspaceState::_close() {
  if (mounted()) context().root().focus().clear();
  OskelController& c = oskelController();
  // toggle() would open a closed panel, so it is called only on an open one; this makes _close
  // harmless to repeat.
  if (c.isOpen) c.toggle();
}

void _OskelWorkspaceState::_revealNavigation() {
  if (!mounted()) return;
  if (mediaOf(context()).size.width < kOskelWideWindow) _close();
}

void _OskelWorkspaceState::_signIn() {
  // Set before leaving for the login page, since _accountChanged reads it to open the panel again
  // after the sign-in.
  _reopenAfterSignIn = true;
  _close();
  NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
  if (!navigator) return;
  spawn(pages().openOn(*navigator, kOskelLoginRoute), "oskel sign-in page");
}

Task<void> oskelWorkspaceClearRun(_OskelWorkspaceState* state, Alive alive) {
  OskelController& c = oskelController();
  // Both are read before the panel is closed and the dialog awaited, so they record what to
  // restore and which conversation the question was about.
  const bool wasOpen = c.isOpen;
  const int64_t generation = c._generation;
  state->_close();  // the dialog is not hidden behind the panel
  NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
  if (!navigator) co_return;
  DialogOptions o;
  o.name = "oskel-clear";
  o.builder = [](BuildContext& context) -> Widget {
    NavigatorState* nav = navigatorOf(context);
    // Both buttons share this flag. Without it a quick second tap would pop again and could remove
    // the page under the dialog.
    auto answered = std::make_shared<bool>(false);
    auto answer = [nav, answered](bool value) {
      if (!nav || *answered) return;
      *answered = true;
      nav->pop(value);
    };
    return AlertDialog({.key = Key("oskel-clear-dialog"),
                        .title = tr("oskel_clear"),
                        .content = Text(tr("oskel_clear_confirm")),
                        .actions = {TextButton({.key = Key("oskel-clear-cancel"),
                                                .label = tr("oskel_cancel"),
                                                .onPressed = [answer] { answer(false); }}),
                                    FilledButton({.key = Key("oskel-clear-confirm"),
                                                  .label = tr("oskel_clear"),
                                                  .onPressed = [answer] { answer(true); }})}});
  };
  auto asking = showDialog<bool>(navigator->context(), std::move(o));
  const std::optional<bool> answer = co_await asking;
  // If the generation moved while the dialog was up, the answer concerns an older conversation:
  // nothing is cleared and the panel stays as it is.
  if (!alive || !state->mounted() || c._generation != generation) co_return;
  // The panel may have been opened again in the meantime, and a toggle would then close it.
  if (wasOpen && !c.isOpen) c.toggle();
  // A dialog dismissed without a button gives no answer, which counts as a no.
  if (answer.value_or(false)) {
    auto clearing = c.clear();
    co_await clearing;
  }
}

void _OskelWorkspaceState::_clear() {
  if (!navigatorOfKey(oskelNavigatorKey())) return;
  spawn(oskelWorkspaceClearRun(this, alive()), "oskel clear");
}

// ---- the height handle ----

void _OskelWorkspaceState::_dragStart() {
  if (!_geometry.canResize) return;
  // The drag starts from the height now shown, so the panel does not jump under the pointer.
  setState([&] { _dragHeight = _geometry.height; });
}

void _OskelWorkspaceState::_dragUpdate(double dy) {
  if (!_geometry.canResize || !_dragHeight) return;
  // Each step is held within the limits: at a compact height of 462, a move of -20 stays at 462
  // and a move of 50 gives 512.
  setState(
      [&] { _dragHeight = std::clamp(*_dragHeight + dy, _geometry.compact, _geometry.available); });
}

void _OskelWorkspaceState::_dragEnd(double velocityDown) {
  if (!_dragHeight) return;
  const double released = *_dragHeight;
  setState([&] {
    if (_geometry.canResize) _expanded = oskelReleaseExpands(velocityDown, released, _geometry);
    // With the drag height gone, the next layout takes its height from _expanded. If resizing
    // became impossible during the drag, _expanded keeps its former value.
    _dragHeight.reset();
  });
}

// ---- following the end of the list ----

void _OskelWorkspaceState::_bottom(bool jump) {
  // The new number makes the callbacks of an earlier run stop at their next frame, so two runs
  // never fight over the position.
  const int64_t generation = ++_scrollGeneration;
  if (!mounted()) return;
  RootView& root = context().root();
  const Alive alive = this->alive();
  root.addPostFrameCallback([this, alive, generation, jump] {
    if (alive) _scrollFrame(generation, jump, 0, 0, std::nullopt, false);
  });
  root.scheduleFrame();
}

// Runs once per frame until the end of the list stops moving, because its extent can change as
// messages are laid out. The progress travels in the arguments from frame to frame, not in
// members.
void _OskelWorkspaceState::_scrollFrame(int64_t generation, bool jump, int frame, int stable,
                                        std::optional<double> lastEnd, bool started) {
  if (!mounted() || generation != _scrollGeneration) return;
  // Frames in which the list is not attached count too, so waiting for one that never appears also
  // ends.
  if (++frame > kOskelScrollMostFrames) return;
  if (_scroll.attached()) {
    const double end = _scroll.maxExtent();
    if (!started) {
      started = true;
      if (jump) {
        _scroll.jumpTo(end);
      } else {
        _scrollAnimating = true;
        const Alive alive = this->alive();
        auto moving = _scroll.animateTo(end, kOskelScrollAnimation, Curves::easeOut);
        moving.onDone([this, alive] {
          if (alive) _scrollAnimating = false;
        });
        spawn(moving, "oskel scroll");
      }
    } else if (_scroll.dragging()) {
      return;  // the user scrolls by hand
    } else if (lastEnd && end != *lastEnd) {
      // The end moved since the last frame: the list jumps to the new one, even if the animation
      // was still heading for the old.
      if (std::abs(_scroll.offset() - end) > 0.5) _scroll.jumpTo(end);
    } else if (!_scrollAnimating && std::abs(_scroll.offset() - end) > 0.5) {
      return;  // the user (or an interrupted animation) left the end
    }
    // Counts frames in a row with the same end. Ends of 500, 500, 520 and 520 give 0, 1, 0 and 1,
    // so growth starts the count again.
    stable = lastEnd && end == *lastEnd ? stable + 1 : 0;
    if (stable >= kOskelScrollStableFrames) return;
    lastEnd = end;
  }
  RootView& root = context().root();
  const Alive alive = this->alive();
  root.addPostFrameCallback([this, alive, generation, jump, frame, stable, lastEnd, started] {
    if (alive) _scrollFrame(generation, jump, frame, stable, lastEnd, started);
  });
  // The callback needs a frame to follow, and an idle window would not draw one by itself.
  root.scheduleFrame();
}

}  // namespace quelvo

/*
 * Keeps a stack of routes and takes them through their life: a push installs the route, animates
 * it in and hands back a task; a pop completes that task at once, then animates the route out
 * before dropping it. entries_ therefore mixes active routes with ones still leaving, told apart
 * by the exiting flag, and the stack queries skip the leaving ones. Named pushes first turn the
 * name into a route, then take the same path. A status listener set by the push rebuilds the stack
 * when a transition ends and erases a route that was leaving.
 */
#include "widgets/navigator.h"

#include <algorithm>

#include "foundation/log.h"
#include "widgets/back_listeners.h"
#include "widgets/basic.h"
#include "widgets/inherited.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {
constexpr Logger kLog("navigator");
// Set in initState() by a navigator with the root option, so the latest one to start wins. Both
// clearing places compare with this first, so an old navigator going away does not wipe out its
// successor.
NavigatorState* g_root = nullptr;

Duration defaultDuration(RouteKind k) {
  switch (k) {
    case RouteKind::page:
      return Duration(0);
    case RouteKind::slide:
      return Duration(300);
    case RouteKind::fade:
      return Duration(200);
    case RouteKind::dialog:
      return Duration(150);
    case RouteKind::bottomSheet:
      return Duration(250);
  }
  return Duration(200);
}
}  // namespace

std::unique_ptr<StateBase> NavigatorWidget::createState() const {
  return std::make_unique<NavigatorState>();
}
Widget Navigator(NavigatorOptions options) {
  return withOptions<NavigatorWidget>(std::move(options));
}

NavigatorState::~NavigatorState() {
  if (g_root == this) g_root = nullptr;
}

void NavigatorState::initState() {
  if (widget().o.root) g_root = this;
  // Order matters here. A modal route swallows Escape even when its barrier is not dismissible, so
  // the key cannot reach the page beneath. For the other back keys the root navigator first offers
  // the press to dispatchRootBack(), and pops a route when that declines.
  keys_ = context().root().focus().addKeyHandler([this](const KeyEvent& e) {
    if (!e.down) return false;
    Route* top = current();
    if (e.key == "Escape" && top && top->modal()) {
      if (top->barrierDismissible) pop();
      return true;
    }
    // Escape over a page goes back as the back button does (on the first page, nothing).
    if (e.key == "GoBack" || e.key == "BrowserBack" || (e.alt && e.key == "ArrowLeft") ||
        e.key == "Escape") {
      if (widget().o.root && dispatchRootBack()) return true;
      return maybePop();
    }
    return false;
  });
  // The first route appears without a transition: zero duration and the animation set straight to
  // its end. If the name is unknown the stack starts empty, and current() answers null.
  auto first = routeNamed(widget().o.initialRoute);
  if (first) {
    first->install(this, Duration(0));
    first->animation().setValue(1);
    entries_.push_back(first);
    for (auto* o : observers()) o->didPush(*first, nullptr);
  }
}

void NavigatorState::dispose() {
  keys_.reset();
  if (g_root == this) g_root = nullptr;
  // The stack is emptied before the routes are completed, so code that runs on completion and asks
  // this navigator finds no routes. Completing with an empty value ends the wait of whoever pushed
  // them.
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& r : entries) {
    r->animation().stop();
    r->install(nullptr, Duration(0));
    r->complete({});
  }
}

std::vector<NavigatorObserver*> NavigatorState::observers() const {
  // A fresh list, the widget's observers first, so an observer may add or remove one while the
  // callers loop over it.
  auto out = widget().o.observers;
  out.insert(out.end(), extraObservers_.begin(), extraObservers_.end());
  return out;
}

void NavigatorState::removeObserver(NavigatorObserver* o) {
  extraObservers_.erase(std::remove(extraObservers_.begin(), extraObservers_.end(), o),
                        extraObservers_.end());
}

Duration NavigatorState::durationFor(const Route& r) {
  // Reduced motion overrides even a route's own transitionDuration. Otherwise that value wins over
  // the default for its kind: a dialog that sets none gets 150.
  if (mounted() && reducedMotion(context())) return Duration(0);
  return r.transitionDuration.value_or(defaultDuration(r.kind()));
}

RoutePtr NavigatorState::routeNamed(const std::string& name, std::any arguments,
                                    std::optional<RouteKind> kind) {
  RouteSettings settings{name, std::move(arguments)};
  const auto& o = widget().o;
  // The routes table is tried before onGenerateRoute, and kind applies to table routes. The
  // builder and a second copy of the settings go into the closure, because the route can be built
  // again long after this call and the first copy is moved into the Route.
  if (auto it = o.routes.find(name); it != o.routes.end()) {
    PageBuilder b = it->second;
    auto args = settings;
    return std::make_shared<Route>(std::move(settings), kind.value_or(o.defaultKind),
                                   [b, args](BuildContext& c) { return b(c, args); });
  }
  if (o.onGenerateRoute)
    if (auto r = o.onGenerateRoute(settings)) return r;
  kLog.warn("no route named \"{}\"", name);
  return nullptr;
}

Task<std::any> NavigatorState::pushRoute(RoutePtr route) {
  if (!route) return readyTask(std::any{});
  // A Route object serves for one push: it has one result to complete, and install() ties it to
  // one navigator. A second push gets an empty answer at once and leaves the stack alone.
  if (route->navigator() || route->completed()) {
    kLog.warn("route \"{}\" was pushed twice", route->name());
    return readyTask(std::any{});
  }
  Route* previous = current();
  route->install(this, durationFor(*route));
  entries_.push_back(route);
  auto result = route->result();
  if (route->kind() == RouteKind::slide && route->dropsFocus && !mediaOf(context()).tvMode)
    context().root().focus().clear();
  Route* raw = route.get();
  std::weak_ptr<Route> weak = route;
  // Once shown, the pages under an opaque route stop being drawn.
  auto sub = std::make_shared<Subscription>();
  *sub =
      route->animation().addStatusListener([this, weak, alive = guard_.token()](AnimationStatus s) {
        if (!alive) return;
        auto r = weak.lock();
        if (!r) return;
        if (s == AnimationStatus::completed || s == AnimationStatus::dismissed) {
          if (mounted()) setState();
          if (s == AnimationStatus::dismissed && r->exiting) routeFinishedExit(r.get());
        }
      });
  statusSubs_[raw] = sub;
  route->animation().forward(0.0);
  for (auto* o : observers()) o->didPush(*route, previous);
  setState();
  return result;
}

Task<std::any> NavigatorState::pushNamedRaw(const std::string& name, std::any arguments,
                                            std::optional<RouteKind> kind) {
  return pushRoute(routeNamed(name, std::move(arguments), kind));
}

Task<std::any> NavigatorState::pushReplacementNamed(const std::string& name, std::any arguments,
                                                    std::any result) {
  // An unknown name returns before anything changes, so the current route stays and its result is
  // still pending.
  auto next = routeNamed(name, std::move(arguments));
  if (!next) return readyTask(std::any{});
  // The old route must be found before the push, which makes the new one current. With [home,
  // form] replaced by done, the push gives [home, form, done], then form is marked exiting and
  // erased, leaving [home, done]. Observers hear didPush and then didReplace.
  Route* old = current();
  RoutePtr keep;
  if (old) {
    for (auto& e : entries_)
      if (e.get() == old) keep = e;
  }
  // Push first so the new page slides in over the old one, then take the old one away.
  auto t = pushRoute(next);
  if (keep) {
    keep->exiting = true;
    keep->complete(std::move(result));
    keep->popped();
    erase(*keep);
    for (auto* o : observers()) o->didReplace(next.get(), keep.get());
  }
  return t;
}

std::vector<RoutePtr> NavigatorState::routes() const {
  std::vector<RoutePtr> out;
  for (auto& e : entries_)
    if (!e->exiting) out.push_back(e);
  return out;
}

Route* NavigatorState::current() const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (!(*it)->exiting) return it->get();
  return nullptr;
}

bool NavigatorState::contains(const Route& r) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](auto& e) { return e.get() == &r && !e->exiting; });
}

// Counts active routes: with two entries of which one is still animating out, the answer is false.
bool NavigatorState::canPop() const { return routes().size() > 1; }

void NavigatorState::popRoute(const RoutePtr& r, std::any result) {
  // Marked first, so that current() already answers the route beneath when the observers are told.
  r->exiting = true;
  r->complete(std::move(result));
  r->popped();
  for (auto* o : observers()) o->didPop(*r, current());
  // With nothing to animate, the route is erased here instead of waiting for a dismissed status.
  // Otherwise it stays in entries_ until the reverse run ends and the listener from pushRoute()
  // erases it.
  if (r->animation().value() <= 0 || durationFor(*r).count() == 0) {
    r->animation().stop();
    erase(*r);
  } else {
    r->animation().reverse();
  }
  if (mounted()) setState();
}

bool NavigatorState::pop(std::any result) {
  if (!canPop()) return false;
  RoutePtr top;
  for (auto it = entries_.rbegin(); it != entries_.rend() && !top; ++it)
    if (!(*it)->exiting) top = *it;
  popRoute(top, std::move(result));
  return true;
}

bool NavigatorState::maybePop(std::any result) {
  Route* top = current();
  if (!top) return false;
  if (!canPop()) {
    // Nothing to pop, but a page that refuses back still hears the refused attempt.
    (void)top->willPop();
    return false;
  }
  if (!top->willPop()) return false;
  return pop(std::move(result));
}

void NavigatorState::popUntil(const std::function<bool(const Route&)>& keep) {
  // pop() marks the route exiting before it returns, so current() moves down on each turn even
  // while transitions still run. The loop ends at the last active route whatever keep answers.
  while (canPop()) {
    Route* top = current();
    if (!top || keep(*top)) break;
    pop();
  }
}

void NavigatorState::popUntilFirst() {
  popUntil([this](const Route& r) { return routes().front().get() == &r; });
}

void NavigatorState::erase(const Route& r) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.get() == &r; });
  if (it == entries_.end()) return;
  RoutePtr keep = *it;  // lives on in the closures of the last build until the next one
  entries_.erase(it);
  statusSubs_.erase(keep.get());
  if (mounted()) setState();
}

void NavigatorState::removeRoute(const Route& route, std::any result) {
  for (auto& e : entries_) {
    if (e.get() != &route || e->exiting) continue;
    // Holds the route while it is taken out and reported. The return below matters too, since
    // erase() invalidates the iterators of this loop.
    RoutePtr keep = e;
    keep->exiting = true;
    keep->complete(std::move(result));
    erase(*keep);
    // Observers get the route now on top, which need not be the one beneath: removing b from [a,
    // b, c] reports c.
    for (auto* o : observers()) o->didRemove(*keep, current());
    return;
  }
}

void NavigatorState::removeRouteBelow(const Route& anchor) {
  // This copy keeps the routes alive during the removal. The search starts at 1 because the first
  // route has nothing below it.
  auto rs = routes();
  for (size_t i = 1; i < rs.size(); ++i)
    if (rs[i].get() == &anchor) return removeRoute(*rs[i - 1]);
}

void NavigatorState::routeFinishedExit(Route* r) { erase(*r); }

Widget NavigatorState::build(BuildContext&) {
  // Pages under a fully shown opaque route are kept (their states live) but not drawn.
  size_t cover = 0;
  // Finds the topmost route that hides what is below. In [home, form, dialog] with a see-through
  // dialog and a fully shown form, cover is 1 and home is hidden. A route still sliding in or
  // already leaving does not count, so the page beneath shows during both transitions.
  for (size_t i = entries_.size(); i-- > 0;) {
    auto& r = *entries_[i];
    if (!r.exiting && r.opaque() && r.animation().status() == AnimationStatus::completed) {
      cover = i;
      break;
    }
  }
  Widgets children;
  for (size_t i = 0; i < entries_.size(); ++i)
    children.push_back(Visibility({.key = entries_[i]->entryKey(),
                                   .visible = i >= cover,
                                   .child = entries_[i]->buildEntry()}));
  return Stack(std::move(children), {.fit = StackFit::expand});
}

NavigatorState* navigatorOf(BuildContext& context) {
  // A navigator's own context answers itself.
  if (auto* se = dynamic_cast<StatefulElement*>(&context))
    if (auto* s = dynamic_cast<NavigatorState*>(&se->state())) return s;
  return context.findAncestorState<NavigatorState>();
}

NavigatorState* rootNavigator() { return g_root; }

}  // namespace quelvo

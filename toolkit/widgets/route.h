#pragma once
// Routes: one page (or dialog, or sheet) on a navigator's stack, with its name, arguments, kind of
// transition and the result its pusher awaits. PopScope lets a page refuse a pop.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "widgets/animation.h"
#include "widgets/builders.h"

namespace quelvo {

class NavigatorState;

struct RouteSettings {
  std::string name;
  std::any arguments;
};

enum class RouteKind {
  slide,        // slides in from the right over the page below; opaque
  page,         // appears at once; opaque
  fade,         // fades in over the page below, which stays drawn beneath
  dialog,       // modal, centred, over a barrier
  bottomSheet,  // modal, from the bottom edge, over a barrier
};

struct SheetStyle {
  // Scroll-controlled sheets may grow up to maxHeightFraction of the window; others stop at
  // kDefaultFraction.
  bool scrollControlled = false;
  double maxHeightFraction = 0.9;
  static constexpr double kDefaultFraction = 9.0 / 16.0;
  bool showDragHandle = true;
  bool enableDrag = true;
  std::optional<Color> background;
  double topRadius = 28;  // of the two top corners
};

class Route : public std::enable_shared_from_this<Route> {
 public:
  Route(RouteSettings settings, RouteKind kind, BuildFn builder);
  ~Route();
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  const RouteSettings& settings() const { return settings_; }
  const std::string& name() const { return settings_.name; }
  RouteKind kind() const { return kind_; }
  // Opaque routes hide what is below them once they are fully shown.
  bool opaque() const { return kind_ == RouteKind::slide || kind_ == RouteKind::page; }
  bool modal() const { return kind_ == RouteKind::dialog || kind_ == RouteKind::bottomSheet; }

  // On the stack and not being popped.
  bool isActive() const;
  // The topmost active route of its navigator.
  bool isCurrent() const;
  bool isFirst() const;
  NavigatorState* navigator() const { return navigator_; }
  // 0 when off screen, 1 when fully shown.
  AnimationController& animation() { return animation_; }
  // The value it was popped with (empty when dismissed or removed).
  Task<std::any> result() const { return result_.future(); }
  bool completed() const { return completed_; }

  // Options (set before the push).
  bool barrierDismissible = true;
  Color barrierColor = Color::argb(0x8a000000);
  std::string barrierLabel;
  SheetStyle sheet;
  std::optional<Duration> transitionDuration;
  // Outside TV mode a slide-in route takes the keyboard focus away from the page below.
  bool dropsFocus = true;

  // Framework internals.
  Widget buildEntry();
  void install(NavigatorState* nav, Duration d);
  void complete(std::any value);
  bool exiting = false;
  // Registered pop scopes; a scope answers whether the pop may go ahead.
  struct PopGate {
    std::function<bool()> canPop;
    std::function<void(bool didPop)> onPopInvoked;
  };
  int addPopGate(PopGate g);
  void removePopGate(int id);
  // Asks the gates; every gate hears the outcome.
  bool willPop();
  void popped();
  Key entryKey() const { return entryKey_; }

 private:
  Widget buildTransition(BuildContext& context, double v);
  RouteSettings settings_;
  RouteKind kind_;
  BuildFn builder_;
  Widget body_;
  NavigatorState* navigator_ = nullptr;
  AnimationController animation_;
  mutable Completer<std::any> result_;
  bool completed_ = false;
  std::vector<std::pair<int, PopGate>> gates_;
  int nextGate_ = 0;
  Key entryKey_;
};

using RoutePtr = std::shared_ptr<Route>;

// The route around context (null outside any navigator).
Route* routeOf(BuildContext& context);
// The same without making e depend on it.
Route* routeAround(const Element& e);

// Intercepts pops of its route: with canPop false, a back or maybePop is refused and onPopInvoked
// hears didPop false; plain pop() still pops.
struct PopScopeOptions {
  Key key;
  std::function<bool()> canPop;  // unset: may pop
  std::function<void(bool didPop)> onPopInvoked;
  Widget child;
};
class PopScopeWidget : public StatefulWidget {
 public:
  PopScopeOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget PopScope(PopScopeOptions options);

// Reads a typed value from an erased route result: nothing when empty or of another type.
template <class T>
Task<std::optional<T>> resultAs(Task<std::any> raw) {
  std::any r = co_await raw;
  if constexpr (std::is_same_v<T, std::any>) {
    if (!r.has_value()) co_return std::nullopt;
    co_return r;
  } else {
    if (auto* v = std::any_cast<T>(&r)) co_return *v;
    co_return std::nullopt;
  }
}

}  // namespace quelvo

#pragma once
// The navigator: a stack of routes, pushed by name or as built routes, each push answering the
// value the route is popped with. Routes below an opaque route stay mounted (their states live)
// but are not drawn. The root navigator is reachable from services once its tree exists.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "widgets/route.h"

namespace quelvo {

class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(const Route& route, const Route* previous) { (void)route, (void)previous; }
  virtual void didPop(const Route& route, const Route* previous) { (void)route, (void)previous; }
  virtual void didRemove(const Route& route, const Route* previous) { (void)route, (void)previous; }
  virtual void didReplace(const Route* newRoute, const Route* oldRoute) {
    (void)newRoute, (void)oldRoute;
  }
};

using PageBuilder = std::function<Widget(BuildContext&, const RouteSettings&)>;

struct NavigatorOptions {
  Key key;
  std::string initialRoute = "/";
  // Named pages; pushNamed builds them with defaultKind.
  std::map<std::string, PageBuilder> routes;
  RouteKind defaultKind = RouteKind::slide;
  // Builds routes for names not in routes (null answers unknown).
  std::function<RoutePtr(const RouteSettings&)> onGenerateRoute;
  std::vector<NavigatorObserver*> observers;  // owned by the caller
  // The application's main navigator: the one rootNavigator() answers.
  bool root = false;
};

class NavigatorWidget : public StatefulWidget {
 public:
  NavigatorOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget Navigator(NavigatorOptions options);

class NavigatorState : public State<NavigatorWidget> {
 public:
  ~NavigatorState() override;
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // Pushes route; answers what it is popped with (empty when dismissed or removed).
  Task<std::any> pushRoute(RoutePtr route);
  template <class T = std::any>
  Task<std::optional<T>> push(RoutePtr route) {
    return resultAs<T>(pushRoute(std::move(route)));
  }
  // Builds the named route; an unknown name is logged and answers nothing at once.
  RoutePtr routeNamed(const std::string& name, std::any arguments = {},
                      std::optional<RouteKind> kind = std::nullopt);
  template <class T = std::any>
  Task<std::optional<T>> pushNamed(const std::string& name, std::any arguments = {},
                                   std::optional<RouteKind> kind = std::nullopt) {
    return resultAs<T>(pushNamedRaw(name, std::move(arguments), kind));
  }
  Task<std::any> pushNamedRaw(const std::string& name, std::any arguments = {},
                              std::optional<RouteKind> kind = std::nullopt);
  // Pushes without awaiting the result.
  void open(const std::string& name, std::any arguments = {},
            std::optional<RouteKind> kind = std::nullopt) {
    (void)pushNamedRaw(name, std::move(arguments), kind);
  }
  // Replaces the current route, which is answered with result.
  Task<std::any> pushReplacementNamed(const std::string& name, std::any arguments = {},
                                      std::any result = {});

  bool canPop() const;
  // Pops the current route with result (nothing when result is empty); false when it is the
  // only one.
  bool pop(std::any result = {});
  // What system back does: asks the current route's pop scopes first; a refusal is heard by them.
  bool maybePop(std::any result = {});
  void popUntil(const std::function<bool(const Route&)>& keep);
  void popUntilFirst();
  // Takes a route off the stack without a transition; it answers result (nothing when empty).
  void removeRoute(const Route& route, std::any result = {});
  // Removes the route just below anchor (e.g. the form under its confirmation page).
  void removeRouteBelow(const Route& anchor);

  // The active stack, bottom first.
  std::vector<RoutePtr> routes() const;
  Route* current() const;
  bool isCurrent(const Route& r) const { return current() == &r; }
  bool contains(const Route& r) const;
  void addObserver(NavigatorObserver* o) { extraObservers_.push_back(o); }
  void removeObserver(NavigatorObserver* o);

  // Framework internals.
  void routeFinishedExit(Route* r);

 private:
  std::vector<NavigatorObserver*> observers() const;
  Duration durationFor(const Route& r);
  void popRoute(const RoutePtr& r, std::any result);
  void erase(const Route& r);

  std::vector<RoutePtr> entries_;  // active and exiting, bottom first
  std::vector<NavigatorObserver*> extraObservers_;
  Subscription keys_;
  std::map<Route*, std::shared_ptr<Subscription>> statusSubs_;
  LifetimeGuard guard_;
};

// The nearest navigator above context (null when none).
NavigatorState* navigatorOf(BuildContext& context);
// The application's root navigator; null while its tree does not exist yet.
NavigatorState* rootNavigator();
inline bool rootNavigatorReady() { return rootNavigator() != nullptr; }

}  // namespace quelvo

#include "utils/my_navigator.h"

#include "utils/tv_device.h"
#include "widgets/backdrop_filter.h"
#include "widgets/basic.h"
#include "widgets/root_view.h"
#include "widgets/snack_bar.h"

namespace quelvo {
namespace {

RoutePtr slideRoute(std::string name, Widget page) {
  return std::make_shared<Route>(RouteSettings{.name = std::move(name), .arguments = {}},
                                 RouteKind::slide, [page](BuildContext&) { return page; });
}

// The page below stays drawn and shows blurred under a faint tint.
RoutePtr opacityRoute(std::string name, Widget page) {
  auto route = std::make_shared<Route>(
      RouteSettings{.name = std::move(name), .arguments = {}}, RouteKind::fade,
      [page](BuildContext&) {
        auto tint = DecoratedBox(BoxDecoration{.color = Color::argb(kOpacityRouteTint)});
        return Stack({PositionedFill(BackdropFilter({.key = Key(kOpacityRouteBlurKey),
                                                     .sigma = kOpacityRouteBlurSigma,
                                                     .child = tint})),
                      PositionedFill(page)},
                     {.fit = StackFit::expand});
      });
  route->dropsFocus = false;
  return route;
}

// The navigator a pop from context acts on, or null when there is nothing it may close: only the
// root page is left, or the caller's own page is already gone (closed twice, or after a wait), when
// the pop would take the page below instead.
NavigatorState* popTarget(BuildContext& context) {
  NavigatorState* navigator = navigatorOf(context);
  if (!navigator || !navigator->canPop()) return nullptr;
  const Route* own = routeAround(context);
  if (own && !navigator->contains(*own)) return nullptr;
  return navigator;
}

}  // namespace

Task<std::any> MyNavigator::pushToRightRaw(BuildContext& context, std::string name, Widget page) {
  _dismissKeyboard(context);
  NavigatorState* navigator = navigatorOf(context);
  if (!navigator) return readyTask(std::any());
  auto route = slideRoute(std::move(name), std::move(page));
  if (TvDevice::active()) route->dropsFocus = false;
  return navigator->pushRoute(std::move(route));
}

Task<std::any> MyNavigator::pushToOpacityRaw(BuildContext& context, std::string name, Widget page) {
  NavigatorState* navigator = navigatorOf(context);
  if (!navigator) return readyTask(std::any());
  return navigator->pushRoute(opacityRoute(std::move(name), std::move(page)));
}

Task<std::any> MyNavigator::pushToRightOn(NavigatorState& navigator, std::string name, Widget page,
                                          std::weak_ptr<Route>* pushed) {
  auto route = slideRoute(std::move(name), std::move(page));
  if (TvDevice::active()) route->dropsFocus = false;
  if (pushed) *pushed = route;
  return navigator.pushRoute(std::move(route));
}

Task<std::any> MyNavigator::pushAtOnceOn(NavigatorState& navigator, std::string name, Widget page,
                                         std::weak_ptr<Route>* pushed) {
  auto route = std::make_shared<Route>(RouteSettings{.name = std::move(name), .arguments = {}},
                                       RouteKind::page, [page](BuildContext&) { return page; });
  if (pushed) *pushed = route;
  return navigator.pushRoute(std::move(route));
}

void MyNavigator::pop(BuildContext& context, std::any result) {
  if (NavigatorState* navigator = popTarget(context)) navigator->pop(std::move(result));
}

void MyNavigator::popWithNotice(BuildContext& context, Key key, std::string message,
                                std::any result) {
  NavigatorState* navigator = popTarget(context);
  if (!navigator) return;
  // Found before the pop: the page's own host leaves with it.
  SnackBarHostState* bars = snackBarsOf(navigator->context());
  navigator->pop(std::move(result));
  if (bars) bars->show({.key = std::move(key), .message = std::move(message)});
}

void MyNavigator::_dismissKeyboard(BuildContext& context) {
  if (TvDevice::active()) return;
  context.root().focus().clear();
}

}  // namespace quelvo

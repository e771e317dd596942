/*
 * Translates navigator callbacks into diagnostics calls. Each callback picks the route that is now
 * visible and hands it, with an action word, to one shared step, which sets the screen before it
 * records the event. No state is kept between callbacks.
 */
#include "services/diagnostics/diagnostic_navigation_observer.h"

#include <nlohmann/json.hpp>

#include "services/my_api/client_diagnostics.h"

namespace quelvo {

std::string routeTypeName(const Route& route) {
  switch (route.kind()) {
    case RouteKind::slide:
      return "SlideRoute";
    case RouteKind::page:
      return "PageRoute";
    case RouteKind::fade:
      return "FadeRoute";
    case RouteKind::dialog:
      return "DialogRoute";
    case RouteKind::bottomSheet:
      return "BottomSheetRoute";
  }
  return "Route";
}

void DiagnosticNavigationObserver::didPush(const Route& route, const Route*) {
  _route(&route, "push");
}

// The route now on top is the one below the popped route.
void DiagnosticNavigationObserver::didPop(const Route&, const Route* previous) {
  _route(previous, "pop");
}

void DiagnosticNavigationObserver::didReplace(const Route* newRoute, const Route*) {
  _route(newRoute, "replace");
}

DiagnosticNavigationObserver& DiagnosticNavigationObserver::instance() {
  static DiagnosticNavigationObserver observer;
  return observer;
}

void DiagnosticNavigationObserver::_route(const Route* route, const char* action) {
  // Null when nothing lies below a popped route or a replace brings no new one; the screen then
  // stays as it was and no event is recorded.
  if (!route) return;
  const std::string name = route->name().empty() ? routeTypeName(*route) : route->name();
  ClientDiagnostics::setScreen(ClientDiagnostics::text(name, kDiagnosticScreenChars));
  ClientDiagnostics::record("navigation_changed", ClientDiagnostics::Props{{"action", action}});
}

}  // namespace quelvo

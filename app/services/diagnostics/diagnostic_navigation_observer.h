#pragma once
// Tells the UI diagnostics which page shows: the route on top after a push, a pop or a replace
// becomes the diagnostics' screen, and each change is recorded as "navigation_changed".
#include <string>

#include "widgets/navigator.h"

namespace quelvo {

inline constexpr size_t kDiagnosticScreenChars = 120;

class DiagnosticNavigationObserver : public NavigatorObserver {
 public:
  void didPush(const Route& route, const Route* previous) override;
  void didPop(const Route& route, const Route* previous) override;
  void didReplace(const Route* newRoute, const Route* oldRoute) override;

  // The one the application's navigator lists.
  static DiagnosticNavigationObserver& instance();

 private:
  static void _route(const Route* route, const char* action);
};

// A route's kind as a type name, for routes pushed without a name.
std::string routeTypeName(const Route& route);

}  // namespace quelvo

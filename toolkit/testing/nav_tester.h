#pragma once
// Tester helpers for navigation: read the route stack, answer pages, dialogs and sheets, send back.
#include <any>
#include <string>
#include <vector>

#include "testing/widget_tester.h"
#include "widgets/draggable_sheet.h"
#include "widgets/lifecycle.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo {

struct RouteInfo {
  std::string name;
  std::any arguments;
  RouteKind kind;
};

// The root navigator, or else the outermost navigator of the tree (null when none).
NavigatorState* testNavigator(WidgetTester& t);
std::vector<RouteInfo> routeStack(WidgetTester& t);
std::vector<std::string> routeNames(WidgetTester& t);
// Completes the active route named name with result (popping it, or removing it when it is not on
// top), then settles; false when no such route.
bool completeRoute(WidgetTester& t, const std::string& name, std::any result = {});
// Taps the topmost modal barrier.
void tapBarrier(WidgetTester& t);
// System back, as the window's back key sends it.
void sendBack(WidgetTester& t);
// Whether a dialog or sheet route is the current route.
bool dialogShown(WidgetTester& t);
bool sheetShown(WidgetTester& t);
// The open snack bar's message (empty when none) and its action.
std::string snackBarMessage(WidgetTester& t);
void tapSnackBarAction(WidgetTester& t);
// Moves the application's life cycle as the window would.
void setLifecycle(WidgetTester& t, LifecycleState s);
// Drags the draggable sheet found at f by dy and releases it at speed px/s, then settles.
void dragSheet(WidgetTester& t, const Finder& f, double dy, double speed);
// The size of the draggable sheet at f.
double sheetSize(WidgetTester& t, const Finder& f);

}  // namespace quelvo

#include "testing/nav_tester.h"

namespace quelvo {

NavigatorState* testNavigator(WidgetTester& t) {
  if (auto* r = rootNavigator()) return r;
  for (auto* e : t.findAll(byType<NavigatorWidget>()))
    if (auto* se = dynamic_cast<StatefulElement*>(e))
      if (auto* s = dynamic_cast<NavigatorState*>(&se->state())) return s;
  return nullptr;
}

std::vector<RouteInfo> routeStack(WidgetTester& t) {
  std::vector<RouteInfo> out;
  if (auto* nav = testNavigator(t))
    for (auto& r : nav->routes()) out.push_back({r->name(), r->settings().arguments, r->kind()});
  return out;
}

std::vector<std::string> routeNames(WidgetTester& t) {
  std::vector<std::string> out;
  for (auto& r : routeStack(t)) out.push_back(r.name);
  return out;
}

bool completeRoute(WidgetTester& t, const std::string& name, std::any result) {
  auto* nav = testNavigator(t);
  if (!nav) return false;
  auto rs = nav->routes();
  for (auto it = rs.rbegin(); it != rs.rend(); ++it) {
    if ((*it)->name() != name) continue;
    if (it == rs.rbegin()) {
      nav->pop(std::move(result));
    } else {
      (*it)->complete(std::move(result));
      nav->removeRoute(**it);
    }
    t.pumpAndSettle();
    return true;
  }
  return false;
}

void tapBarrier(WidgetTester& t) {
  auto all = t.findAll(Key("modal-barrier"));
  if (all.empty()) throw std::runtime_error("no modal barrier");
  Rect r = all.back()->globalRect();
  // The top-left corner: the barrier's own area, clear of a centred dialog or a bottom sheet.
  Offset at{r.x + 2, r.y + 2};
  t.view().pointerDown(at);
  t.view().pointerUp(at);
  t.pumpAndSettle();
}

void sendBack(WidgetTester& t) {
  t.sendKey("GoBack");
  t.pumpAndSettle();
}

bool dialogShown(WidgetTester& t) {
  auto* nav = testNavigator(t);
  return nav && nav->current() && nav->current()->kind() == RouteKind::dialog;
}

bool sheetShown(WidgetTester& t) {
  auto* nav = testNavigator(t);
  return nav && nav->current() && nav->current()->kind() == RouteKind::bottomSheet;
}

namespace {
SnackBarHostState* snackHost(WidgetTester& t) {
  for (auto* e : t.findAll(byType<SnackBarHostWidget>()))
    if (auto* se = dynamic_cast<StatefulElement*>(e))
      if (auto* s = dynamic_cast<SnackBarHostState*>(&se->state())) return s;
  return rootSnackBars();
}
}  // namespace

std::string snackBarMessage(WidgetTester& t) {
  auto* h = snackHost(t);
  auto o = h ? h->currentOptions() : std::nullopt;
  return o ? o->message : std::string();
}

void tapSnackBarAction(WidgetTester& t) {
  t.tap(Key("snack-bar-action"));
  t.pumpAndSettle();
}

void setLifecycle(WidgetTester& t, LifecycleState s) {
  appLifecycle().moveTo(s);
  t.pump();
}

void dragSheet(WidgetTester& t, const Finder& f, double dy, double speed) {
  t.fling(f, {0, dy}, speed);
  t.pumpAndSettle();
}

double sheetSize(WidgetTester& t, const Finder& f) {
  return t.stateOf<DraggableSheetState>(f).size();
}

}  // namespace quelvo

/*
 * Keeps the selected tab in a controller and builds a bar and a view that both rebuild when it
 * notifies. Taps, the semantic press and the arrow keys all go through animateTo, which tells
 * ordinary listeners at once and settled listeners after kTabSwitchDuration. The widgets'
 * callbacks use a plain pointer to the controller, so it must outlive them.
 */
#include "widgets/tabs.h"

#include <algorithm>

#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/focus_traversal.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

// A length below 1 counts as 1, which keeps the clamp's range valid. A length of 3 with initial 5
// selects index 2.
TabController::TabController(int length, int initial)
    : length_(std::max(1, length)), index_(std::clamp(initial, 0, std::max(1, length) - 1)) {}

void TabController::animateTo(int i) {
  i = std::clamp(i, 0, length_ - 1);
  // Asking for the selected tab does nothing once it has settled. While the settle timer runs, the
  // same request notifies again and sets the timer anew.
  if (i == index_ && !settle_.active()) return;
  index_ = i;
  notifyListeners();
  settle_ = scheduler().after(kTabSwitchDuration, [this, alive = alive()] {
    if (!alive) return;
    auto listeners = settled_;  // a listener may unsubscribe
    // Passes index_ as it is when the timer fires, not the value this call was given.
    for (auto& [id, fn] : listeners) fn(index_);
  });
}

Subscription TabController::addSettledListener(std::function<void(int)> listener) {
  int id = nextListener_++;
  settled_[id] = std::move(listener);
  return Subscription([this, id, alive = alive()] {
    // The subscription may outlive the controller, so settled_ is touched only while the
    // controller is alive.
    if (alive) settled_.erase(id);
  });
}

namespace {

Widget tabBar(BuildContext& context, const TabBarOptions& o, TabController& c) {
  const auto& t = themeOf(context);
  // Prefixes the tab keys, so a bar with the key nav has nav-0, nav-1 and so on.
  std::string prefix = o.key.empty() ? "tab" : o.key.value();
  Widgets tabs;
  for (int i = 0; i < static_cast<int>(o.tabs.size()); ++i) {
    bool on = i == c.index();
    Color fg = on ? t.primary : t.muted;
    tabs.push_back(Expanded(Semantics(
        {.role = SemanticsRole::tab,
         .label = o.tabs[i],
         .selected = on,
         .onPress = [&c, i] { c.animateTo(i); },
         .child = GestureDetector(
             {.key = Key(prefix + "-" + std::to_string(i)),
              .onTap = [&c, i] { c.animateTo(i); },
              .label = o.tabs[i],
              .child = SizedBox(
                  {.height = 44,
                   .child = Stack(
                       {Center(Text(
                            o.tabs[i],
                            {.style = {.size = 14.0, .weight = FontWeight::semiBold, .color = fg},
                             .maxLines = 1})),
                        Positioned({.left = 0,
                                    .right = 0,
                                    .bottom = 0,
                                    .child = SizedBox(
                                        {.height = 2,
                                         .child = DecoratedBox(BoxDecoration{
                                             .color = on ? t.primary : Colors::transparent})})})},
                       {.fit = StackFit::expand})})})})));
  }
  return Semantics({.role = SemanticsRole::tabList, .child = Row(std::move(tabs))});
}

}  // namespace

Widget TabBar(TabBarOptions o) {
  TabController* c = o.controller.get();
  if (!c) return SizedBox({});
  Key key = o.key;
  // One focus stop for the bar; the arrows move the selection within it.
  return Focus({.key = key,
                .debugLabel = "tab-bar",
                .onKey =
                    [c](const KeyEvent& e) {
                      if (!e.down) return false;
                      // animateTo clamps, so an arrow at either end leaves the selection where it
                      // is, yet the key still counts as handled. Key releases are passed on.
                      if (e.key == "ArrowRight") return c->animateTo(c->index() + 1), true;
                      if (e.key == "ArrowLeft") return c->animateTo(c->index() - 1), true;
                      return false;
                    },
                .child = ListenableBuilder(*c, [o = std::move(o), c](BuildContext& context) {
                  return tabBar(context, o, *c);
                })});
}

Widget TabView(TabViewOptions o) {
  TabController* c = o.controller.get();
  // The empty check also protects the clamp below, whose upper bound would otherwise be -1.
  if (!c || o.children.empty()) return SizedBox({});
  // Only the selected child is built: the others take no focus and say nothing.
  return ListenableBuilder(
      *c,
      [children = std::move(o.children), c](BuildContext&) {
        // The controller's length and the number of children are set separately: index 4 with
        // three children shows child 2.
        int i = std::clamp(c->index(), 0, static_cast<int>(children.size()) - 1);
        // A key per tab so a switch never hands one tab's state to another.
        return Padding(EdgeInsets{}, children[i], Key("tab-view-" + std::to_string(i)));
      },
      o.key);
}

}  // namespace quelvo

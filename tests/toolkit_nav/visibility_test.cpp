// Visibility facts of an element after a frame, and the life cycle as listeners see it.
#include "widgets/visibility.h"

#include <gtest/gtest.h>

#include "testing/nav_tester.h"
#include "widgets/dialog.h"
#include "widgets/lifecycle.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Wraps the notice in one ancestor and names the fact that ancestor should falsify. A pointer to
// member lets a single loop compare the facts by identity.
struct FactCase {
  const char* name;
  std::function<Widget(Widget notice)> wrap;
  bool VisibilityFacts::*fact;  // the one expected false (null: all true)
};

TEST(VisibilityFactsTest, EachAncestorThatHidesANoticeIsNoticed) {
  std::vector<FactCase> cases = {
      {"plain", [](Widget n) { return Center(n); }, nullptr},
      {"zero opacity", [](Widget n) { return Opacity(0, n); }, &VisibilityFacts::notHidden},
      {"offstage",
       [](Widget n) { return Visibility({.visible = false, .maintainSize = true, .child = n}); },
       &VisibilityFacts::notHidden},
      {"scrolled out of its list",
       [](Widget n) {
         // The notice starts at 500 px in a 100 px viewport. Being scrolled out counts as hidden,
         // not as outside the window.
         return SizedBox({.width = 100,
                          .height = 100,
                          .child = ScrollView({.child = Column({SizedBox(10, 500), n})})});
       },
       &VisibilityFacts::notHidden},
      {"outside the window",
       [](Widget n) {
         // Clipping is off so that lying beyond the stack does not make the notice hidden as well;
         // just the window check should fail.
         return Stack({Positioned({.left = 1000, .top = 0, .child = n})}, {.clip = false});
       },
       &VisibilityFacts::withinWindow},
      {"zero size", [](Widget n) { return SizedBox({.width = 0, .height = 0, .child = n}); },
       &VisibilityFacts::nonZeroSize},
  };
  for (auto& c : cases) {
    WidgetTester t;
    // A fresh key and tester per case keep one tree from affecting the next.
    GlobalKey key("notice");
    t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                        .child = c.wrap(SizedBox({.key = key, .width = 50, .height = 20}))}));
    t.pump();
    auto f = visibilityFacts(key);
    EXPECT_TRUE(f.mounted) << c.name;
    // Expects each listed fact to hold except the one named by the case, so an ancestor that
    // upsets a second fact fails too. With a null fact the comparison is true throughout.
    for (auto field : {&VisibilityFacts::routeCurrent, &VisibilityFacts::nonZeroSize,
                       &VisibilityFacts::notHidden, &VisibilityFacts::withinWindow})
      EXPECT_EQ(f.*field, field != c.fact) << c.name;
    EXPECT_EQ(f.visible(), c.fact == nullptr) << c.name;
  }
}

// Covers the page with a dialog, then with another page, then removes it. Both covers make its
// route not current, but a dialog leaves it drawn while a full page hides it.
TEST(VisibilityFactsTest, ANoticeUnderAnotherPageOrDialogIsNotCurrentAndAnUnmountedOneNotMounted) {
  WidgetTester t;
  GlobalKey key("notice");
  NavigatorOptions o;
  o.routes["/"] = [&](BuildContext&, const RouteSettings&) {
    return Center(SizedBox({.key = key, .width = 50, .height = 20}));
  };
  o.routes["/next"] = [](BuildContext&, const RouteSettings&) { return Text("next"); };
  t.pumpWidget(Navigator(std::move(o)));
  t.pump();
  EXPECT_TRUE(visibilityFacts(key).visible());
  auto* nav = testNavigator(t);
  (void)showDialog(nav->context(), {.builder = [](BuildContext&) { return Text("dialog"); }});
  t.pumpAndSettle();
  auto f = visibilityFacts(key);
  EXPECT_FALSE(f.routeCurrent);
  EXPECT_TRUE(f.notHidden) << "still drawn beneath the barrier";
  // The dialog has to go first, so that the next facts come from the page alone.
  nav->pop();
  nav->open("/next");
  t.pumpAndSettle();
  f = visibilityFacts(key);
  EXPECT_FALSE(f.routeCurrent);
  EXPECT_FALSE(f.notHidden);
  // Replaces the whole tree, navigator included; the key can still be asked about and answers that
  // nothing is mounted.
  t.pumpWidget(Text("gone"));
  EXPECT_FALSE(visibilityFacts(key).mounted);
}

// Three moves give six reports, because listeners also hear the states passed on the way, down to
// paused and back up to resumed.
TEST(Lifecycle, MovesPassThroughTheStatesBetweenAndTheWindowMapsOntoThem) {
  WidgetTester t;
  std::vector<std::string> seen;
  auto sub =
      appLifecycle().addListener([&](LifecycleState s) { seen.push_back(lifecycleName(s)); });
  setLifecycle(t, lifecycleFor(false, false));
  setLifecycle(t, lifecycleFor(true, false));
  setLifecycle(t, lifecycleFor(true, true));
  EXPECT_EQ(seen, (std::vector<std::string>{"inactive", "hidden", "paused", "hidden", "inactive",
                                            "resumed"}));
  seen.clear();
  // The third argument outranks the first two and gives detached. This move and the one back are
  // reported directly, with no states between.
  setLifecycle(t, lifecycleFor(true, true, true));
  setLifecycle(t, LifecycleState::resumed);
  EXPECT_EQ(seen, (std::vector<std::string>{"detached", "resumed"}));
}

}  // namespace
}  // namespace quelvo

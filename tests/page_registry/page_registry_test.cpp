// The registry on a navigator of its own: pages by route with their typed arguments and their
// transitions, aliases, the pushed route handed back, and nothing opened (logged once) for a route
// without a page.
#include "utils/page_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "pages/devices_page.h"
#include "settings/settings_fixture.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

// Registers stub pages under this one route, opens them on the settings fixture's home navigator
// and checks the top route, its kind and the widgets shown. An open returns a task that stays
// pending while the page is up, so the tests settle after opening, pop or remove the route, settle
// again and then read the result. Several tests add the same route repeatedly, relying on the
// latest registration to replace the one before. The last test covers the reset that puts the
// registry back to the modules' own pages.
constexpr const char* kStubRoute = "Stub Page";

// The label becomes part of the stub's key, so finding "stub-a" proves that the arguments reached
// the builder.
struct StubArgs {
  std::string label;
};

class PageRegistryTest : public SettingsTest {};

TEST_F(PageRegistryTest, ARouteOpensItsPageWithItsArgumentsAndAnswersItsResult) {
  pages().add<StubArgs>(kStubRoute, [](const StubArgs& args) {
    return Widget(SizedBox({.key = Key("stub-" + args.label), .width = 10, .height = 10}));
  });
  ASSERT_TRUE(pages().has(kStubRoute));
  Task<std::any> opened = pages().open(*home, kStubRoute, StubArgs{"a"});
  settle();
  EXPECT_EQ(topRoute(), kStubRoute);
  EXPECT_TRUE(shows("stub-a"));
  // The open has not ended yet: its result is whatever the page is popped with, here `true`.
  EXPECT_FALSE(opened.done());
  navigatorOf(*home)->pop(std::any(true));
  settle();
  ASSERT_TRUE(opened.done());
  EXPECT_TRUE(std::any_cast<bool>(opened.get()));
  // Arguments that are not the page's build nothing; none at all give the page its defaults.
  EXPECT_FALSE(pages().build(kStubRoute, std::string("a")));
  EXPECT_TRUE(pages().build(kStubRoute));
}

// Each transition must produce its own route kind, and the blur key may be found for the opacity
// transition alone.
TEST_F(PageRegistryTest, APageComesInWithTheTransitionItIsRegisteredWith) {
  struct Case {
    PageTransition transition;
    RouteKind kind;
    bool blurred;
  };
  for (const Case& c : {Case{PageTransition::right, RouteKind::slide, false},
                        Case{PageTransition::opacity, RouteKind::fade, true},
                        Case{PageTransition::atOnce, RouteKind::page, false},
                        Case{PageTransition::sheet, RouteKind::bottomSheet, false},
                        Case{PageTransition::dialog, RouteKind::dialog, false}}) {
    // Replaces the registration of the previous round, so a transition left over from it would
    // show up as the wrong route kind.
    pages().add(
        kStubRoute, [] { return Widget(SizedBox({.key = Key("stub"), .width = 1, .height = 1})); },
        c.transition);
    // Through a context and straight on a navigator alike.
    for (bool onNavigator : {false, true}) {
      Task<std::any> opened = onNavigator ? pages().openOn(*navigatorOf(*home), kStubRoute)
                                          : pages().open(*home, kStubRoute);
      settle();
      ASSERT_EQ(topRoute(), kStubRoute);
      EXPECT_EQ(navigatorOf(*home)->current()->kind(), c.kind);
      EXPECT_EQ(shows(kOpacityRouteBlurKey), c.blurred);
      // The result must come back through both ways of opening, so each round pops with a value
      // and reads it again.
      navigatorOf(*home)->pop(std::any(7));
      settle();
      ASSERT_TRUE(opened.done());
      EXPECT_EQ(std::any_cast<int>(opened.get()), 7);
    }
  }
}

TEST_F(PageRegistryTest, ASheetOrDialogComesUpOverTheBarrierItsRouteNames) {
  // The expected default is read from a freshly built dialog route instead of being written out
  // here, and it serves for the sheet as well.
  const Color usual = Route(RouteSettings{}, RouteKind::dialog, nullptr).barrierColor;
  const Color dark = Color::argb(0x9E000000);
  for (PageTransition transition : {PageTransition::sheet, PageTransition::dialog}) {
    for (bool own : {false, true}) {
      pages().add(
          kStubRoute,
          [] { return Widget(SizedBox({.key = Key("stub"), .width = 1, .height = 1})); },
          transition);
      // The barrier is set on a route that is already registered. The rounds run sheet without,
      // sheet with, dialog without, dialog with; the third therefore also shows that adding the
      // route again drops the barrier set in the second.
      if (own) pages().barrier(kStubRoute, dark);
      Task<std::any> opened = pages().open(*home, kStubRoute);
      settle();
      ASSERT_EQ(topRoute(), kStubRoute);
      EXPECT_EQ(navigatorOf(*home)->current()->barrierColor, own ? dark : usual);
      navigatorOf(*home)->pop();
      settle();
      ASSERT_TRUE(opened.done());
    }
  }
}

TEST_F(PageRegistryTest, APageOfTwoFormsComesInAsItsArgumentsAsk) {
  // The third argument is a function of the arguments in place of a fixed transition: "sheet"
  // gives a bottom sheet, any other label a slide. The unary plus turns the captureless lambda
  // into a plain function pointer.
  pages().add<StubArgs>(
      kStubRoute,
      [](const StubArgs& args) {
        return Widget(SizedBox({.key = Key("stub-" + args.label), .width = 1, .height = 1}));
      },
      +[](const StubArgs& args) {
        return args.label == "sheet" ? PageTransition::sheet : PageTransition::right;
      });
  for (const auto& [label, kind] : std::vector<std::pair<std::string, RouteKind>>{
           {"sheet", RouteKind::bottomSheet}, {"page", RouteKind::slide}}) {
    Task<std::any> opened = pages().open(*home, kStubRoute, StubArgs{label});
    settle();
    ASSERT_TRUE(shows(("stub-" + label).c_str()));
    EXPECT_EQ(navigatorOf(*home)->current()->kind(), kind) << label;
    EXPECT_EQ(topRoute(), kStubRoute);
    navigatorOf(*home)->pop();
    settle();
    EXPECT_TRUE(opened.done());
  }
}

TEST_F(PageRegistryTest, AnAliasOpensItsPageUnderItsOwnNameWhileThePageIsThere) {
  constexpr const char* kAlias = "Stub Alias";
  pages().add<StubArgs>(kStubRoute, [](const StubArgs& args) {
    return Widget(SizedBox({.key = Key("stub-" + args.label), .width = 1, .height = 1}));
  });
  pages().alias(kAlias, kStubRoute);
  ASSERT_TRUE(pages().has(kAlias));
  // A weak pointer lets the test reach the route without keeping it alive after its removal.
  std::weak_ptr<Route> pushed;
  Task<std::any> opened = pages().openOn(*navigatorOf(*home), kAlias, StubArgs{"b"}, &pushed);
  settle();
  EXPECT_EQ(topRoute(), kAlias);
  EXPECT_TRUE(shows("stub-b"));
  ASSERT_TRUE(pushed.lock());
  EXPECT_EQ(pushed.lock()->name(), kAlias) << "the pushed route is handed back";
  // Takes the route out directly instead of popping it; the pending open must end in this case
  // too.
  navigatorOf(*home)->removeRoute(*pushed.lock());
  settle();
  EXPECT_TRUE(opened.done());

  // The alias has no page of its own, so it goes with its target. Opening it then ends without a
  // push and leaves the home route "/" on top.
  pages().remove(kStubRoute);
  EXPECT_FALSE(pages().has(kAlias));
  Task<std::any> none = pages().open(*home, kAlias, StubArgs{"c"});
  settle();
  ASSERT_TRUE(none.done());
  EXPECT_EQ(topRoute(), "/");
}

TEST_F(PageRegistryTest, ATypedOpenAnswersTheResultOnlyWhenItIsOfThatType) {
  pages().add(kStubRoute, [] { return Widget(SizedBox(1, 1)); });
  // Covers a bool, which is passed on, a string, which is of the wrong type, and an empty result;
  // the last two both read as no value.
  for (const auto& [popped, expected] : std::vector<std::pair<std::any, std::optional<bool>>>{
           {std::any(true), true},
           {std::any(std::string("x")), std::nullopt},
           {{}, std::nullopt}}) {
    Task<std::optional<bool>> opened = pages().openFor<bool>(*home, kStubRoute);
    settle();
    navigatorOf(*home)->pop(popped);
    settle();
    ASSERT_TRUE(opened.done());
    EXPECT_EQ(opened.get(), expected);
  }
}

TEST_F(PageRegistryTest, ARouteWithoutAPageOpensNothingAndIsReportedOnce) {
  // Capturing starts before the first open, so the lines of both attempts are counted.
  LogCapture log;
  for (int i = 0; i < 2; ++i) {
    Task<std::any> opened = pages().open(*home, "Missing Page");
    settle();
    ASSERT_TRUE(opened.done());
    EXPECT_FALSE(opened.get().has_value());
    EXPECT_EQ(topRoute(), "/");
  }
  size_t reports = 0;
  // Each comparison adds 0 or 1, which makes `reports` the number of lines naming the route.
  for (const auto& line : log.lines()) reports += line.find("Missing Page") != std::string::npos;
  EXPECT_EQ(reports, 1u);
}

TEST_F(PageRegistryTest, AResetGivesBackEveryModulesPagesAndNothingATestAdded) {
  // Changes the registry in both directions, one module page taken away and one stub added, so
  // that the reset has to undo each of them.
  pages().remove(kDevicesPageRoute);
  pages().add(kStubRoute, [] { return Widget(SizedBox(1, 1)); });
  EXPECT_FALSE(pages().has(kDevicesPageRoute));
  PageRegistry::resetForTest();
  EXPECT_TRUE(pages().has(kDevicesPageRoute));
  EXPECT_TRUE(pages().has(kBusinessPageRoute));
  EXPECT_FALSE(pages().has(kStubRoute));
}

}  // namespace
}  // namespace quelvo::testing

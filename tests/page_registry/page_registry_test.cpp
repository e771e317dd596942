// The registry on a navigator of its own: pages by route with their typed arguments, and nothing
// opened (logged once) for a route without a page.
#include "utils/page_registry.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "pages/devices_page.h"
#include "settings/settings_fixture.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

constexpr const char* kStubRoute = "Stub Page";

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
  EXPECT_FALSE(opened.done());
  navigatorOf(*home)->pop(std::any(true));
  settle();
  ASSERT_TRUE(opened.done());
  EXPECT_TRUE(std::any_cast<bool>(opened.get()));
  // Arguments that are not the page's build nothing.
  EXPECT_FALSE(pages().build(kStubRoute));
  EXPECT_FALSE(pages().build(kStubRoute, std::string("a")));
}

TEST_F(PageRegistryTest, ARouteWithoutAPageOpensNothingAndIsReportedOnce) {
  LogCapture log;
  for (int i = 0; i < 2; ++i) {
    Task<std::any> opened = pages().open(*home, "Missing Page");
    settle();
    ASSERT_TRUE(opened.done());
    EXPECT_FALSE(opened.get().has_value());
    EXPECT_EQ(topRoute(), "/");
  }
  size_t reports = 0;
  for (const auto& line : log.lines()) reports += line.find("Missing Page") != std::string::npos;
  EXPECT_EQ(reports, 1u);
}

TEST_F(PageRegistryTest, AResetGivesBackEveryModulesPagesAndNothingATestAdded) {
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

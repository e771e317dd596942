// The application root as the entry builds it: its navigator reports page changes and its frame
// is wrapped in the interaction diagnostics.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "my_app.h"
#include "pages/settings/settings_seams.h"
#include "services/my_api/client_diagnostics.h"
#include "services/startup/startup_seams.h"
#include "startup/startup_fixture.h"
#include "utils/navigator_ready.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"

namespace quelvo::startup_test {
namespace {

using namespace std::chrono_literals;

// Collects the diagnostics' events in their order while the whole application runs in the startup
// fixture.
class AppDiagnosticsTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    ClientDiagnostics::resetForTest();
    // The observer captures this fixture and is set after the reset, so each test fills its own
    // list.
    ClientDiagnostics::observers().observeEvent = [this](std::string_view name,
                                                         const nlohmann::ordered_json& props) {
      events.push_back({std::string(name), props});
    };
  }
  void TearDown() override {
    ClientDiagnostics::resetForTest();
    StartupFixture::TearDown();
  }
  size_t count(const std::string& name) const {
    return std::count_if(events.begin(), events.end(),
                         [&](const auto& e) { return e.first == name; });
  }

  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
};

TEST_F(AppDiagnosticsTest, OpeningTheSettingsHubRecordsOnePageChangeAndItsTapsAreNamed) {
  // An empty box as the home page keeps that page's own controls and work out of the test.
  startupSeams().homePage.replace([] { return Widget(SizedBox(0, 0)); });
  tester.pumpWidget(MakeMyApp());
  tester.pump(100ms);
  tester.pumpAndSettle();
  // Events of the start itself are dropped, so the single page change counted below belongs to the
  // push.
  events.clear();
  auto* nav = navigatorOfKey(oskelNavigatorKey());
  ASSERT_TRUE(nav);
  (void)nav->push(std::make_shared<Route>(
      RouteSettings{kSettingsPageRoute}, RouteKind::slide, [](BuildContext&) {
        return Center(FilledButton({.key = Key("go"), .label = "Go", .onPressed = [] {}}));
      }));
  tester.pumpAndSettle();
  EXPECT_EQ(ClientDiagnostics::screen(), std::optional<std::string>(kSettingsPageRoute));
  ASSERT_EQ(count("navigation_changed"), 1u);
  tester.tap(Key("go"));
  ASSERT_EQ(count("ui_interaction"), 1u);
  // The count asserted above guarantees a match, so the iterator is not the end. The reference
  // holds as long as no further event is added to the vector.
  const auto& tap = std::find_if(events.begin(), events.end(), [](const auto& e) {
                      return e.first == "ui_interaction";
                    })->second;
  EXPECT_EQ(tap["action"], "tap");
  EXPECT_EQ(tap["control"], "button");
  // Unmounts the application while the fixture and its observer are still in place.
  tester.pumpWidget(nullptr);
}

}  // namespace
}  // namespace quelvo::startup_test

// Home's openings of the location split editor against the fake backend: the newest opening alone
// goes on, what the editor's settings pages answered is merged and handled only while the account
// holds, and a failed load shows as a notice or falls back to the entry's settings.
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/settings/server_settings_page.h"
#include "pages/split/location_split_install.h"
#include "pages/split/location_split_page.h"
#include "pages/split/location_split_state.h"
#include "services/my_api/active_services_api.h"
#include "services/split_routing/split_missing_exits.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

class SplitRoutesTest : public HomeHarness {
 protected:
  SplitRoutesTest() {
    HomeViewSeams::resetForTest();
    installLocationSplitNeighbours();  // the split page's banners, as the program installs them
  }
  ~SplitRoutesTest() override {
    HomeViewSeams::resetForTest();
    PageRegistry::resetForTest();
  }

  HomePageState& mounted() {
    answerServices(json::array({serviceJson("11"), serviceJson("12")}));
    backend->on("GET", "/split-tunneling",
                FakeResponse::success({{"revision", 1}, {"entry_service_id", "11"}}));
    backend->on("GET", "/split-tunneling/presets", FakeResponse::success(json::array()));
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
         .root = true}));
    settle();
    return state();
  }
  size_t editors() { return tester.count(byType<LocationSplitPage>()); }
  // The editor's own record, as the opener gave it.
  const LocationSplitPageArgs& editorArgs() {
    return tester.stateOf<LocationSplitPageState>(byType<LocationSplitPage>()).widget().args;
  }
  void closeEditor() {
    tester.backButton();
    settle();
  }
};

TEST_F(SplitRoutesTest, TwoTapsInARowOpenOnlyTheSecondOpening) {
  HomePageState& home = mounted();
  auto first = openSplitRoutes(&home);
  auto second = openSplitRoutes(&home);
  ASSERT_TRUE(until([&] { return editors() == 1 || (first.done() && second.done()); }));
  ASSERT_TRUE(until([&] { return first.done() && editors() == 1; }));
  EXPECT_TRUE(first.done());
  EXPECT_EQ(editors(), 1u);
  // The first stopped at its first answer: one catalogue read, the second's.
  EXPECT_EQ(backend->requests("GET", "/split-tunneling/presets").size(), 1u);
  closeEditor();
  EXPECT_TRUE(second.done());
}

TEST_F(SplitRoutesTest, TheStrongestAnswerIsHandledAfterTheEditorClosed) {
  HomePageState& home = mounted();
  auto opening = openSplitRoutes(&home);
  ASSERT_TRUE(until([&] { return editors() == 1; }));
  const auto report = editorArgs().onServiceSettingsResult;
  ASSERT_TRUE(report);
  report(std::any(std::string("ip_family_changed")));
  report(std::any(std::string("location_changed")));
  report(std::any(std::string("ip_family_changed")));
  const size_t before = activeReads();
  closeEditor();
  ASSERT_TRUE(until([&] { return opening.done(); }));
  EXPECT_GT(activeReads(), before);  // the reload of a location change
}

TEST_F(SplitRoutesTest, OnlyUnknownAnswersOrASignOutMeanNoReload) {
  for (const bool signOut : {false, true}) {
    SCOPED_TRACE(signOut ? "signed out while open" : "unknown answer");
    signIn(token("acc-1", "s1"), "refresh-1");
    HomePageState& home = mounted();
    auto opening = openSplitRoutes(&home);
    ASSERT_TRUE(until([&] { return editors() == 1; }));
    editorArgs().onServiceSettingsResult(std::any(signOut ? std::any(true) : std::any(7)));
    if (signOut) MyAPI::_setAccessToken(std::nullopt);
    const size_t before = activeReads();
    closeEditor();
    ASSERT_TRUE(until([&] { return opening.done(); }));
    drain();  // a closed editor must read and stop nothing, however long we wait
    EXPECT_EQ(activeReads(), before);
    EXPECT_TRUE(engine->stops.empty());
    tester.pumpWidget(SizedBox(0, 0));
    settle();
  }
}

TEST_F(SplitRoutesTest, AServicesFailureShowsItsMessageAndOpensNothing) {
  HomePageState& home = mounted();
  backend->on("GET", "/services/active",
              FakeResponse::json(200, {{"status", "error"}, {"message", "Split store is busy"}}));
  // The failure's own message, as the services call answers it.
  auto direct = ActiveServicesApi::getActiveServices();
  ASSERT_TRUE(until([&] { return direct.done(); }));
  ASSERT_FALSE(direct.get().isSuccess());
  const std::string message = direct.get().message()->display();
  auto opening = openSplitRoutes(&home);
  ASSERT_TRUE(until([&] { return opening.done(); }));
  EXPECT_EQ(editors(), 0u);
  const auto shown = notice();
  ASSERT_TRUE(shown.has_value());
  EXPECT_NE(shown->message.find(message), std::string::npos) << shown->message;
}

TEST_F(SplitRoutesTest, AFailedMissingExitOpeningFallsBackToTheEntrysSettings) {
  static int settingsOpened;
  settingsOpened = 0;
  pages().add<ServerSettingsPageArgs>(kServerSettingsPageRoute,
                                      [](const ServerSettingsPageArgs& a) {
                                        if (a.service && a.service->id == "12") ++settingsOpened;
                                        return Widget();
                                      });
  HomePageState& home = mounted();
  ASSERT_TRUE(until([&] { return home.model().services._services.size() == 2; }));
  backend->on("GET", "/split-tunneling", FakeResponse::json(500, {{"status", "error"}}));
  for (const std::string entry : {"12", "99"}) {
    SCOPED_TRACE(entry);
    SplitMissingExitsWatch::instance().entryServiceId = entry;
    auto opening = openSplitMissing(&home);
    if (entry == "12") {
      ASSERT_TRUE(until([&] { return settingsOpened == 1; }));
      tester.backButton();
      settle();
    }
    ASSERT_TRUE(until([&] { return opening.done(); }));
  }
  EXPECT_EQ(settingsOpened, 1);  // a service that is not in the list opens nothing
  EXPECT_EQ(editors(), 0u);
  SplitMissingExitsWatch::instance().entryServiceId.clear();
}

}  // namespace
}  // namespace quelvo::testing

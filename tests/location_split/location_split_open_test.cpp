// Opening the editor: the three loads against the fake backend, each gated by the opener's test,
// and what the opener gets back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "location_split/location_split_fixture.h"
#include "pages/settings/server_settings_page.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/state_error.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// These tests run the real opener and loader against canned backend answers. The helper serve()
// installs a working set first; a test that needs one call to behave differently registers that
// path again afterwards, and its expectations rely on the later answer being used.
class LocationSplitOpenTest : public LocationSplitTest {
 protected:
  // The answers fit together on purpose: the entry 11 and the others destination 12 both exist in
  // the default service list, and the rule's country:RU is in the preset answer, so nothing in the
  // opened editor counts as missing.
  void serve(json services = json::array({{{"id", "11"}, {"location", "Amsterdam"}},
                                          {{"id", "12"}, {"location", "Berlin"}}})) {
    backend->on(
        "GET", "/split-tunneling",
        FakeResponse::success(
            {{"revision", 3},
             {"entry_service_id", "11"},
             {"others", "12"},
             {"rules", json::array({{{"preset_id", "country:RU"}, {"destination", "direct"}}})}}));
    backend->on("GET", "/split-tunneling/presets",
                FakeResponse::success(json::array(
                    {{{"id", "country:RU"}, {"name", "Russia"}, {"network_count", 9}}})));
    backend->on("GET", "/services/active",
                FakeResponse::json(200, {{"status", "success"}, {"data", services}}));
  }
};

TEST_F(LocationSplitOpenTest, LoadsAllThreeAndOpensTheEditorOnTheLoadedEntry) {
  serve();
  // The result becomes ready when the editor closes, not when it appears, so it can't simply be
  // awaited here.
  auto opening = openLocationSplitRoutes(
      *home, [] { return true; }, nullptr, MyAPI::captureAccountRequestScope());
  // Waits for the page or for an early finish. Without the second condition a failed load would
  // use up the whole wait and hide its cause.
  ASSERT_TRUE(until([&] {
    tester->pump();
    return opening.done() || tester->exists(byType<LocationSplitPage>());
  }));
  if (opening.done()) (void)opening.get();  // an error says why nothing opened
  pump();
  auto& s = state();
  EXPECT_EQ(s.c->revision, 3);
  EXPECT_EQ(s.c->others, "12");
  EXPECT_EQ(s.name("country:RU"), "Russia");
  EXPECT_EQ(s.owned().size(), 2u);
  // The editor was opened from the home page and not from a service's settings, so there is no
  // current service.
  EXPECT_FALSE(s.widget().args.currentServiceId.has_value());
  EXPECT_EQ(s.widget().args.savedEntryServiceId, "11");
  tester->backButton();
  pump();
  await(opening);
  EXPECT_FALSE(opening.get().has_value());  // left without saving
}

TEST_F(LocationSplitOpenTest, AFailingTestStopsBeforeTheNextLoad) {
  serve();
  bool current = true;
  // The gate turns false while the first request is being answered. It therefore holds when the
  // loads start and fails before the second one is due.
  backend->on("GET", "/split-tunneling", [&](const fakes::FakeRequest&) {
    current = false;
    return FakeResponse::success({{"entry_service_id", ""}});
  });
  auto opening = openLocationSplitRoutes(
      *home, [&] { return current; }, nullptr, MyAPI::captureAccountRequestScope());
  ASSERT_TRUE(until([&] { return opening.done(); }));
  // The request pipeline ends the superseded load; the error is the caller's to handle.
  EXPECT_THROW((void)opening.get(), StateError);
  // No request for presets shows that the gate is asked between the loads and not just at the end.
  EXPECT_TRUE(backend->requests("/split-tunneling/presets").empty());
  EXPECT_FALSE(tester->exists(byType<LocationSplitPage>()));
}

TEST_F(LocationSplitOpenTest, AServicesFailureIsRaisedWithItsMessage) {
  serve();
  // A 200 answer with status success but no data field still has to count as a failure.
  backend->on("GET", "/services/active", FakeResponse::json(200, {{"status", "success"}}));
  // The failure's own message, as the services call answers it.
  auto direct = ActiveServicesApi::getActiveServices();
  ASSERT_TRUE(until([&] { return direct.done(); }));
  ASSERT_FALSE(direct.get().isSuccess());
  const std::string message = direct.get().message()->display();
  // Calls the loader without the opener, so the error comes straight out of get() with no page
  // involved.
  auto loading = loadLocationSplitEditor(MyAPI::captureAccountRequestScope(), [] { return true; });
  ASSERT_TRUE(until([&] { return loading.done(); }));
  try {
    (void)loading.get();
    // Reached when get() returns normally; without it a load that wrongly succeeded would pass.
    ADD_FAILURE() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST_F(LocationSplitOpenTest, AServicesSettingsOpenTheEditorAsThatServicesOwn) {
  serve();
  auto service = makeService({.id = "11"});
  auto settings =
      MyNavigator::pushToRightRaw(*home, kServerSettingsPageRoute, MakeServerSettingsPage(service));
  pump();
  ASSERT_TRUE(shown("location-split-routes"));
  tester->tap(byText(tr("location_split_routes")));
  pump();
  // Also stops when the settings page shows an error, so a failed load is reported at once by the
  // assertion below instead of after five seconds.
  ASSERT_TRUE(until(
      [&] {
        tester->pump();
        return tester->exists(byType<LocationSplitPage>()) || shown("location-split-error");
      },
      std::chrono::seconds(5)))
      << backend->requests("/split-tunneling").size();
  ASSERT_FALSE(shown("location-split-error")) << tester->textOf(byKey(Key("location-split-error")));
  pump();
  EXPECT_EQ(state().widget().args.currentServiceId, std::optional<std::string>("11"));
  // The page's own service offers no settings button in the picker; the other one does.
  tapKey("destination-others");
  EXPECT_FALSE(shown("split-exit-gear-11"));
  EXPECT_TRUE(shown("split-exit-gear-12"));
}

}  // namespace
}  // namespace quelvo::testing

// Screen cards whose page needs a load first: the purchase page only for exactly one package (and
// price) of the catalogue, a service's settings only for exactly one listed service, the location
// split editor unless a load fails; the restore card's snack bar; and the application's own pages
// behind the cards (the change-location page bound to the card, the settings page whose sign-out
// stops the tunnel).
#include "composition/oskel_wiring.h"
#include "fake/fake_store_client.h"
#include "features/oskel/oskel_seams.h"
#include "localization/translations.h"
#include "oskel/oskel_workspace_fixture.h"
#include "pages/change_location/change_location_page.h"
#include "pages/settings_page.h"
#include "services/my_api/package_list_api.h"
#include "services/my_api/state_error.h"
#include "utils/navigator_ready.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

json oskelCardsPackage(const std::string& id) {
  return {{"id", id},
          {"names", json::array({{{"lang", "en"}, {"name", "Berlin"}}})},
          {"city_id", "de-ber"},
          {"pricing", json::array({{{"id", id + "-1m"}, {"term", "1"}, {"period", "month"}},
                                   {{"id", id + "-12m"}, {"term", "12"}, {"period", "month"}}})}};
}
json oskelCardsCountry(const std::string& id, json packages) {
  return {{"id", id},
          {"flag", id},
          {"names", json::array({{{"lang", "en"}, {"name", id}}})},
          {"packages", std::move(packages)}};
}

// The tests the location split seam was handed (a task seam takes no captures).
std::vector<std::function<bool()>>& oskelCardsSplitTests() {
  static std::vector<std::function<bool()>> tests;
  return tests;
}

class OskelScreenCardsTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    oskelCardsSplitTests().clear();
    PackageListApi::resetForTest();
    current() = this;
    pages().add<OskelScreenArgs>(kOskelCatalogRoute, [](const OskelScreenArgs& args) -> Widget {
      if (!args.preset) return nullptr;
      current()->presets.push_back(*args.preset);
      return Text("purchase page", {.key = Key("purchase-page")});
    });
    pages().add<OskelScreenArgs>(kOskelServicesRoute, [](const OskelScreenArgs& args) -> Widget {
      current()->opened.push_back(args.service->id);
      return Text("server page", {.key = Key("server-page")});
    });
    pages().add<OskelScreenArgs>("location_split", [](const OskelScreenArgs&) {
      return Widget(Text("split editor", {.key = Key("split-editor")}));
    });
    backend->on("POST", "/assistant/actions/{id}/result", FakeResponse::success({{"schema", 1}}));
  }
  void TearDown() override {
    PackageListApi::resetForTest();
    OskelWorkspaceTest::TearDown();
  }
  OskelAction screen(json parameters) {
    OskelAction a;
    a.id = "s-" + std::to_string(++actions);
    a.kind = "app_open_screen";
    a.status = "pending";
    a.parameters = std::move(parameters);
    a.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
    return a;
  }
  std::string topRoute() {
    NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
    return navigator && navigator->current() ? navigator->current()->name() : std::string();
  }
  // Taps the card's action and waits until it either opened a page or showed an error.
  void act(const OskelAction& action) {
    oskel().errorKey.reset();
    const std::string before = topRoute();
    state()._action(action);
    ASSERT_TRUE(settleUntil([&] { return oskel().errorKey || topRoute() != before; }));
  }
  void expectRefused(const OskelAction& action, const std::string& key) {
    act(action);
    EXPECT_EQ(oskel().errorKey, std::optional<std::string>(key)) << action.parameters;
    EXPECT_EQ(oskel().actionView(action).status, "pending") << "the action stays as it was";
    EXPECT_EQ(topRoute(), "/");
  }
  void backHome() {
    navigatorOfKey(oskelNavigatorKey())->popUntilFirst();
    tester->pumpAndSettle();
    open();
  }

  // The test whose stand-in pages the registry builds (its builders take nothing of their own).
  static OskelScreenCardsTest*& current() {
    static OskelScreenCardsTest* test = nullptr;
    return test;
  }

  int actions = 0;
  std::vector<OskelPurchasePreset> presets;
  std::vector<std::string> opened;
};

TEST_F(OskelScreenCardsTest, ACatalogCardOpensThePurchasePageOnlyForOnePackageAndPrice) {
  mount();
  open();
  backend->on(
      "GET", "/packages/full-list",
      FakeResponse::success(json::array(
          {oskelCardsCountry("nl", {oskelCardsPackage("nl-1"), oskelCardsPackage("x-1")}),
           oskelCardsCountry("de", {oskelCardsPackage("de-2"), oskelCardsPackage("x-1")})})));
  struct Case {
    json parameters;
    const char* why;
  };
  const std::vector<Case> refused = {
      {{{"screen", "catalog"}, {"package_id", "x-1"}}, "two packages carry the id"},
      {{{"screen", "catalog"}, {"package_id", "gone"}}, "no package carries it"},
      {{{"screen", "catalog"}, {"package_id", "de-2"}, {"pricing_id", "de-2-6m"}},
       "no price carries the pricing id"},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.why);
    expectRefused(screen(k.parameters), "oskel_catalog_changed");
  }
  EXPECT_TRUE(presets.empty());

  act(screen({{"screen", "catalog"}, {"package_id", "de-2"}, {"pricing_id", "de-2-12m"}}));
  EXPECT_EQ(topRoute(), kOskelCatalogRoute);
  EXPECT_TRUE(shows("purchase-page"));
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].package.id, "de-2");
  EXPECT_EQ(presets[0].countryId, "de");
  EXPECT_EQ(presets[0].cityId, "de-ber");
  EXPECT_EQ(presets[0].termMonths, std::optional<int>(12));

  // A catalogue that cannot be read changes nothing either.
  backHome();
  backend->on("GET", "/packages/full-list", FakeResponse::refusal(500, "down"));
  expectRefused(screen({{"screen", "catalog"}, {"package_id", "de-2"}}), "oskel_catalog_changed");
}

TEST_F(OskelScreenCardsTest, AServicesCardOpensOnlyAServiceTheAccountLists) {
  mount();
  open();
  backend->on(
      "GET", "/services/active",
      FakeResponse::json(200, {{"status", "success"},
                               {"data", json::array({{{"id", "1485"}}, {{"id", "1486"}}})}}));
  expectRefused(screen({{"screen", "services"}, {"service_id", "999"}}),
                "oskel_service_unavailable");
  EXPECT_TRUE(opened.empty());

  act(screen({{"screen", "services"}, {"service_id", 1486}}));
  EXPECT_EQ(topRoute(), kOskelServicesRoute);
  EXPECT_EQ(opened, std::vector<std::string>{"1486"}) << "a numeric id reads as its text";
  EXPECT_FALSE(oskel().isOpen) << "a narrow window closes the panel for the page";
}

TEST_F(OskelScreenCardsTest, ALocationSplitCardOpensTheEditorUnlessALoadFails) {
  mount();
  open();
  oskelSeams().locationSplitLoad.replace(
      [](AccountRequestScope, std::function<bool()>) -> Task<std::any> {
        throw StateError("Invalid split tunneling response");
      });
  expectRefused(screen({{"screen", "location_split"}}), "oskel_service_unavailable");

  oskelSeams().locationSplitLoad.replace([](AccountRequestScope, std::function<bool()> isCurrent) {
    oskelCardsSplitTests().push_back(std::move(isCurrent));
    return readyTask(std::any(true));
  });
  act(screen({{"screen", "location_split"}}));
  EXPECT_EQ(topRoute(), "location_split");
  ASSERT_EQ(oskelCardsSplitTests().size(), 1u);
  EXPECT_TRUE(oskelCardsSplitTests()[0]());
  oskel().reset();
  EXPECT_FALSE(oskelCardsSplitTests()[0]()) << "the loads stop once the conversation moves on";
}

TEST_F(OskelScreenCardsTest, ARestoreCardTellsWhatItFoundForEightSeconds) {
  backend->on("GET", "/services/active",
              FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
  mount({400, 720}, true);
  auto& host = tester->stateOf<SnackBarHostState>(byType<SnackBarHostWidget>());
  const auto restore = [&] {
    open();
    const OskelAction action = screen({{"screen", "restore_purchases"}});
    state()._action(action);
    // The store settles on the fake clock before the restore counts; time stands still while
    // the services refresh that follows is on its way.
    EXPECT_TRUE(settleUntil(
        [&] { return oskel().actionView(action).status == "completed" && host.showing(); },
        Duration(250)));
    EXPECT_EQ(host.currentOptions()->duration, Duration(8000));
  };

  // Without a store (this desktop) the store's refusal is told as a failure.
  restore();
  auto shown = eventsNamed("ui_notice_shown");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back()["props"]["reason"], "restore_failed");
  EXPECT_EQ(shown.back()["props"]["severity"], "error");

  // A store that holds nothing of this account.
  host.removeCurrent();
  auto store = std::make_shared<fake::FakeStoreClient>();
  platform.registry.provide<StoreClient>(store);
  restore();
  EXPECT_EQ(store->restores, 1);
  EXPECT_TRUE(
      settleUntil([&] { return tester->exists(byText(tr("oskel_restore_nothing_found"))); }));
  shown = eventsNamed("ui_notice_shown");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back()["props"]["reason"], "restore_result");
  EXPECT_EQ(shown.back()["props"]["severity"], "info");
}

TEST_F(OskelScreenCardsTest, ARestoreTheConversationMovedPastEndsWithoutAMessage) {
  backend->on("GET", "/services/active",
              FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
  auto store = std::make_shared<fake::FakeStoreClient>();
  platform.registry.provide<StoreClient>(store);
  mount({400, 720}, true);
  auto& host = tester->stateOf<SnackBarHostState>(byType<SnackBarHostWidget>());
  open();
  const OskelAction action = screen({{"screen", "restore_purchases"}});
  state()._action(action);
  ASSERT_TRUE(settleUntil([&] { return store->restores == 1; }, Duration(0)));
  oskel().reset();  // while the store settles
  // Well past the store's settling and the services refresh that follows it.
  const MonoTime end = scheduler().now() + std::chrono::seconds(6);
  ASSERT_TRUE(settleUntil([&] { return scheduler().now() >= end && transport->unanswered() == 0; },
                          Duration(250)));
  pump();
  EXPECT_FALSE(host.showing()) << "the overtaken restore tells nothing";
  EXPECT_NE(oskel().actionView(action).status, "completed");
}

TEST_F(OskelScreenCardsTest, TheCardsOpenTheApplicationsOwnPages) {
  PageRegistry::resetForTest();
  bool current = true;
  const OskelScreenArgs best{.screen = "best_location",
                             .scope = MyAPI::captureAccountRequestScope(),
                             .isCurrent = [&current] { return current; }};
  const Widget locationPage = pages().build("best_location", best);
  const auto* location = locationPage.as<ChangeLocationPage>();
  ASSERT_TRUE(location);
  EXPECT_TRUE(location->args.findBestAtOnce);
  EXPECT_TRUE(location->args.accountScope);
  EXPECT_FALSE(location->args.service) << "the buying mode";
  EXPECT_EQ(location->args.isCurrent(), std::optional<bool>(true));
  current = false;
  EXPECT_EQ(location->args.isCurrent(), std::optional<bool>(false));

  OskelScreenArgs catalog = best;
  catalog.screen = "catalog";
  const Widget plainPage = pages().build(kOskelCatalogRoute, catalog);
  const auto* plain = plainPage.as<ChangeLocationPage>();
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->args.findBestAtOnce);

  OskelScreenArgs account = best;
  account.screen = "account";
  const Widget settingsPage = pages().build(kOskelAccountRoute, account);
  const auto* settings = settingsPage.as<SettingsPage>();
  ASSERT_TRUE(settings);
  const int64_t before = MyVPN::state()._lastStopRevision;
  settings->onLoggedOut();
  EXPECT_GT(MyVPN::state()._lastStopRevision, before) << "signing out there stops the tunnel";
  pump();
}

}  // namespace
}  // namespace quelvo::testing

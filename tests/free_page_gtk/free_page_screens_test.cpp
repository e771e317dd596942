// The free page in a real 400 x 720 window against the fake backend: saves free_page_loading.png,
// free_page_signed_out.png, free_page_load_problem.png, free_page_blocked.png,
// free_page_expired.png, free_page_form.png, free_page_split.png, free_page_no_seats.png,
// free_page_busy.png and free_page_permission.png; and purchase_free_order.png, the purchase
// page's free tab with its route.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/free_vpn_routes.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "pages/purchase/subscription_page.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "support/screen_shots.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Opens the free page and the purchase page in a real window, brings each to a chosen state and
// takes a screenshot whose returned measure must exceed a minimum set for that shot. States the
// backend can produce come from editing data or a route before the page opens; short-lived ones,
// such as busy or loading again, are written into the mounted page's state. The tests wait for a
// keyed element, a text or a state before shooting, and go back to the first route before the next
// opening so that a new page loads.
constexpr uint32_t kFreeScreensPanel = 0x101B33;

class FreePageScreens : public testing::ScreenTest {
 protected:
  // The base class may leave host empty, in which case nothing here is set up and TearDown skips
  // its navigation too. The singletons are reset before the endpoint hook and the token are set,
  // so that neither is lost to the reset.
  void SetUp() override {
    ScreenTest::SetUp();
    if (!host) return;
    MyAPI::resetForTest();
    Prefs::resetForTest();
    FreeVpnConnection::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    signIn();
    data = fakes::freeVpnSampleData();
    // Adds a city in the recommended country to the sample, so there is a domestic entry beside
    // the exits abroad. TheForm and NoSeats both build on it.
    data.locations.push_back({{"city_id", 201},
                              {"label", "Russia · Moscow"},
                              {"city_code", "mow"},
                              {"available", true},
                              {"country_code", "RU"}});
    data.capabilities["recommended_country_code"] = "RU";
    backend->on("GET", "/split-tunneling/presets",
                FakeResponse::success(json::array({{{"id", "country:RU"}, {"name", "Russia"}},
                                                   {{"id", "country:DE"}, {"name", "Germany"}}})));
    // A null session tells the page that no free connection is running when it loads.
    backend->on("GET", "/free-vpn/status", FakeResponse::success({{"session", nullptr}}));
  }
  void TearDown() override {
    // Pages are popped while the window still exists, before the base class tears down and before
    // the singletons they use are reset.
    if (host) rootNavigator()->popUntilFirst();
    ScreenTest::TearDown();
    FreeVpnConnection::resetForTest();
    MyAPI::resetForTest();
  }
  void signIn() {
    fakes::JwtClaims c;
    // The expiry is counted in seconds since the epoch, as JWT expects, and taken from the
    // scheduler's clock. One hour ahead keeps the token current for the whole test even if that
    // clock differs from the system's.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "free@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
  }
  // Opens the page on the routes as set and waits for its load to end.
  FreeVpnPageState* openPage() {
    // Routes are installed from data as it stands now, so a test edits data first and opens the
    // page afterwards.
    fakes::installFreeVpnRoutes(*backend, data);
    open(kFreeVpnRoute, MakeFreeVpnPage("home"));
    FreeVpnPageState* state = nullptr;
    // The state is looked up on every round because the page is not in the tree at once. The
    // result stays null if it never appears, which is why tests assert on it.
    settleUntil([&] {
      state = pageState();
      return state && !state->_loading;
    });
    return state;
  }
  // Scrolls the page so the keyed element starts near the top of the window.
  void scrollTo(const std::string& key) {
    // Leaves 80 units above the element: a top at 500 gives a scroll of 420, and a top at 30 gives
    // -50, which scrolls back up. The element must already exist, since its rectangle is read
    // directly.
    const double by = driver->find(key)->globalRect().top() - 80;
    host->view().pointerScroll(Offset{200, 300}, Offset{0, by});
    settle();
  }
  // Searches the element tree depth first and stops at the first matching state; found also cuts
  // short the siblings still to be visited. Gives nullptr when the page is not open, so callers
  // can poll it.
  FreeVpnPageState* pageState() {
    FreeVpnPageState* found = nullptr;
    std::function<void(Element&)> walk = [&](Element& e) {
      if (found) return;
      if (auto* se = dynamic_cast<StatefulElement*>(&e))
        if (auto* s = dynamic_cast<FreeVpnPageState*>(&se->state())) {
          found = s;
          return;
        }
      e.visitChildren(walk);
    };
    if (auto* r = host->view().rootElement()) walk(*r);
    return found;
  }

  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
  fakes::FreeVpnFakeData data;
};

TEST_F(FreePageScreens, TheStates) {
  // Signed out: the sign-in panel only.
  MyAPI::_setAccessToken(std::nullopt);
  ASSERT_TRUE(openPage());
  ASSERT_TRUE(settleOn("free-vpn-signed-out"));
  EXPECT_FALSE(driver->find("free-vpn-primary"));
  EXPECT_GT(shoot("free_page_signed_out.png", 0x3A1620, 10), 0.005);
  // Closing the page matters as much as changing the data: the next openPage() then builds a new
  // state that loads under the new conditions.
  backToFirst();
  signIn();

  data.capabilities["available"] = false;
  data.capabilities["blocked_reason"] = "free_paused";
  ASSERT_TRUE(openPage());
  ASSERT_TRUE(settleUntil([&] { return driver->shows(tr("free_unavailable_title")); }));
  EXPECT_GT(shoot("free_page_blocked.png", kFreeScreensPanel, 6), 0.01);
  backToFirst();

  // available is still false from the paused case, so only the reason and the days left change.
  // The expired page is told apart by the missing free_unavailable_title.
  data.capabilities["blocked_reason"] = "free_period_expired";
  data.capabilities["limits"]["free_days_left"] = 0;
  ASSERT_TRUE(openPage());
  ASSERT_TRUE(settleOn("free-unavailable-reason"));
  EXPECT_FALSE(driver->shows(tr("free_unavailable_title")));
  EXPECT_GT(shoot("free_page_expired.png", 0x1E1B4B, 6), 0.02);
  backToFirst();

  // Undoes the blocked capabilities of the cases above, so the failing request is the only thing
  // wrong in this one.
  data = fakes::freeVpnSampleData();
  backend->on("GET", "/free-vpn/capabilities",
              FakeResponse::refusal(500, "down", "free_unavailable"));
  // Calls open() directly because openPage() would first install the routes from data again,
  // capabilities included, and would wait for the load to end rather than for the problem.
  open(kFreeVpnRoute, MakeFreeVpnPage("home"));
  ASSERT_TRUE(settleUntil([&] {
    FreeVpnPageState* s = pageState();
    return s && s->_loadProblem.has_value();
  }));
  EXPECT_FALSE(driver->find("free-vpn-primary"));
  EXPECT_GT(shoot("free_page_load_problem.png", 0x3A1620, 10), 0.005);
  // Loading again: the thin bar only.
  FreeVpnPageState* loading = pageState();
  // No request stands behind this loading state, so no reply can end it before the shot is taken.
  // The problem is cleared along with it, as a page that loads again shows no old card.
  loading->setState([&] {
    loading->_loading = true;
    loading->_loadProblem.reset();
  });
  ASSERT_TRUE(settleOn("free-vpn-loading"));
  EXPECT_GT(shoot("free_page_loading.png", 0x0A1220, 12), 0.2);
  backToFirst();
}

TEST_F(FreePageScreens, TheForm) {
  data.locations.push_back({{"city_id", 202},
                            {"label", "Russia · Saint Petersburg"},
                            {"city_code", "led"},
                            {"available", true},
                            {"country_code", "RU"}});
  // A saved route of entry 201 and exit 102, with one split rule of each kind: by domains and by
  // preset. The preset id country:DE is among those served in SetUp, so the rule can be matched to
  // a name.
  data.config = {
      {"city_ids", {201, 102}},
      {"domestic_country_code", "RU"},
      {"split_rules",
       json::array({{{"destination_city_id", 201}, {"domains", {"example.com", "example.org"}}},
                    {{"destination_city_id", 201}, {"preset_id", "country:DE"}}})},
      {"config_revision", "r1"}};
  // p is used until the end of the test, which works because the page stays open through all four
  // shots.
  FreeVpnPageState* p = openPage();
  ASSERT_TRUE(p);
  ASSERT_TRUE(settleOn("free-vpn-primary"));
  EXPECT_TRUE(driver->find("free-split-section"));
  EXPECT_GT(shoot("free_page_form.png", kFreeScreensPanel, 6), 0.01);
  // The route panel with the entry cities, the split section and the delete button.
  scrollTo("free-route-panel");
  EXPECT_GT(shoot("free_page_split.png", kFreeScreensPanel, 6), 0.01);

  // Busy: every editor off, the button waits.
  p->setState([&] { p->_busy = true; });
  settle();
  EXPECT_GT(shoot("free_page_busy.png", kFreeScreensPanel, 6), 0.01);

  // A refused VPN permission: the problem card with the permission actions above the button.
  p->setState([&] {
    // Busy is cleared in the same setState as the problem is set, so the card and its actions are
    // drawn with the page at rest. The error code alone says only that the connection was
    // unconfirmed; the message and the system's text passed with it describe the permission
    // refusal.
    p->_busy = false;
    p->_setProblem(FreeVpnError{"free_connect_unconfirmed", "", {}}, tr("vpn_permission_denied"),
                   std::string("permission denied by the system"));
  });
  ASSERT_TRUE(settleOn("free-vpn-permission-actions"));
  EXPECT_GT(shoot("free_page_permission.png", 0x3A1620, 10), 0.003);
  backToFirst();
}

TEST_F(FreePageScreens, NoSeats) {
  // With only Russian cities available, the route has entries but nowhere abroad to leave from,
  // and the page shows its no-seats card.
  for (auto& l : data.locations)
    if (l["country_code"] != "RU") l["available"] = false;
  ASSERT_TRUE(openPage());
  ASSERT_TRUE(settleOn("free-no-seats"));
  scrollTo("free-no-seats");
  EXPECT_GT(shoot("free_page_no_seats.png", 0x3A1620, 10), 0.003);
  backToFirst();
}

TEST_F(FreePageScreens, ThePurchasePagesFreeOrder) {
  // The routes must be in place before the page opens, since its free tab loads the locations from
  // them. The package carries a single personal price, enough for the page to be built around the
  // free tab.
  fakes::installFreeVpnRoutes(*backend, data);
  SubscriptionPageInputs in;
  in.package = VpnPackage::fromJson(RecordJson(
      json{{"id", "de-1"},
           {"pricing",
            json::array(
                {{{"id", "de-1-1m"}, {"price", "4.99"}, {"currency", "USD"}, {"term", "1"}}})}}));
  in.initialFreeTab = true;
  in.selectedLocationLabel = "Germany · Frankfurt";
  open(kSubscriptionPageRoute, MakeSubscriptionPage(std::move(in)));
  ASSERT_TRUE(settleOn("purchase-free-connect"));
  EXPECT_TRUE(driver->find("purchase-free-exit"));
  EXPECT_GT(shoot("purchase_free_order.png", 0x1A2C57, 8), 0.05);
  backToFirst();
}

}  // namespace
}  // namespace quelvo

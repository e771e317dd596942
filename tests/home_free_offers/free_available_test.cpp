// The free tariff on home through the fake backend: which saved configurations become the pseudo
// service "free:saved" (and which remove it), a load that went stale, and the upsell's payment
// route answered for the latest upsell only.
#include <vector>

#include "fakes/free_vpn_routes.h"
#include "home/home_harness.h"
#include "pages/home/add_server_flow.h"
#include "pages/home/free_offers_on_home.h"
#include "pages/home/home_free_offers.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

json config(json ids, std::string code = "RU") {
  return {{"city_ids", std::move(ids)}, {"domestic_country_code", std::move(code)}};
}

class FreeAvailableTest : public HomeHarness {
 protected:
  FreeAvailableTest() {
    HomeFreeOffersSeams::resetForTest();
    answerServices(json::array({serviceJson("paid-1")}));
    data = fakes::freeVpnSampleData();
  }
  ~FreeAvailableTest() override { HomeFreeOffersSeams::resetForTest(); }

  void serve() { fakes::installFreeVpnRoutes(*backend, data); }
  // Mounted, with the launch's own services and free tariff loads done.
  HomePageState& mountLoaded() {
    serve();
    auto& home = mount();
    EXPECT_TRUE(until([&] {
      return home.model().trial._freeCapabilities && home.model().services._servicesLoadedOnce;
    }));
    return home;
  }
  // One load of its own, run to its end.
  void load() { await(state()._loadFreeAvailable()); }
  ActiveServicePtr listedFree() {
    for (const auto& s : state().model().services._services) {
      if (s && s->id == kSavedFreeServiceId) return s;
    }
    return nullptr;
  }

  fakes::FreeVpnFakeData data;
};

TEST_F(FreeAvailableTest, AQualifyingConfigurationBecomesThePseudoServiceOfItsLastCity) {
  struct Case {
    json ids;
    bool unlockedByPaid;
    std::string location, flag, country;
    std::optional<std::string> city;
    std::string renews;
  };
  const Case cases[] = {
      // The exit city of a pair is the second id; "Country · City" splits.
      {{101, 102}, false, "Amsterdam", "nl", "Netherlands", "Amsterdam", "2030-01-31T00:00:00Z"},
      // A label of a country only.
      {json::array({103}), false, "Finland", "fi", "Finland", std::nullopt, "2030-01-31T00:00:00Z"},
      // No location with that id.
      {json::array({999}), false, "FREE", "", "FREE", std::nullopt, "2030-01-31T00:00:00Z"},
      // Unlocked by a paid service: it never ends.
      {json::array({101}), true, "Frankfurt", "de", "Germany", "Frankfurt", "2100-01-01"},
  };
  mountLoaded();
  for (const auto& c : cases) {
    data.config = config(c.ids);
    data.capabilities["limits"]["free_unlocked_by_paid"] = c.unlockedByPaid;
    serve();
    load();
    const auto s = listedFree();
    ASSERT_TRUE(s) << c.ids.dump();
    EXPECT_EQ(s->location, c.location) << c.ids.dump();
    EXPECT_EQ(s->flag, c.flag);
    ASSERT_FALSE(s->countryNames.empty());
    EXPECT_EQ(s->countryNames.back().name, c.country);
    EXPECT_EQ(s->cityNames.empty(), !c.city.has_value());
    if (c.city && !s->cityNames.empty()) {
      EXPECT_EQ(s->cityNames.back().name, *c.city);
    }
    EXPECT_EQ(s->dateRenews, c.renews);
    const auto& trial = state().model().trial;
    EXPECT_TRUE(trial._hasSavedFree);
    EXPECT_TRUE(trial._freeReady);
    EXPECT_EQ(trial._domesticCountryCode, std::optional<std::string>("RU"));
    // It is listed after the paid service, once.
    EXPECT_EQ(idsOf(state().model().services._services),
              (std::vector<std::string>{"paid-1", kSavedFreeServiceId}));
  }
  // The pseudo service asked for the locations; a load without a saved configuration does not.
  EXPECT_FALSE(backend->requests("GET", "/free-vpn/locations").empty());
  const auto header = backend->requests("GET", "/free-vpn/config").back().header("Accept-Language");
  EXPECT_TRUE(header && !header->empty());
}

TEST_F(FreeAvailableTest, AConfigurationThatNoLongerQualifiesRemovesThePseudoService) {
  const std::pair<const char*, json> cases[] = {
      {"repeated ids", config({101, 101})},
      {"a zero id", config(json::array({0}))},
      {"three ids", config({101, 102, 103})},
      {"a lower-case code", config(json::array({101}), "ru")},
      {"nothing saved", json()},
  };
  mountLoaded();
  for (const auto& [name, bad] : cases) {
    data.config = config(json::array({101}));
    serve();
    load();
    ASSERT_TRUE(listedFree()) << name;
    data.config = bad;
    serve();
    backend->clearRequests();
    load();
    EXPECT_FALSE(listedFree()) << name;
    EXPECT_FALSE(state().model().trial._hasSavedFree) << name;
    EXPECT_FALSE(state().model().trial._savedFreeService) << name;
    EXPECT_TRUE(backend->requests("GET", "/free-vpn/locations").empty()) << name;
    EXPECT_EQ(idsOf(state().model().services._services), std::vector<std::string>{"paid-1"});
  }
  // A failed configuration read removes it too; the capabilities still land.
  data.config = config(json::array({101}));
  serve();
  load();
  ASSERT_TRUE(listedFree());
  backend->on("GET", "/free-vpn/config", fakes::FakeResponse::refusal(500, "down"));
  load();
  EXPECT_FALSE(listedFree());
  EXPECT_TRUE(state().model().trial._freeCapabilities);
  EXPECT_EQ(state().model().trial._domesticCountryCode, std::nullopt);
}

TEST_F(FreeAvailableTest, TheSavedFreeServiceIsSelectedWhenItIsAllThereIs) {
  answerServices(json::array());
  data.config = config({101, 102});
  serve();
  auto& home = mount();
  ASSERT_TRUE(until([&] { return listedFree() != nullptr; }));
  ASSERT_TRUE(home.model().selection._selectedService);
  EXPECT_EQ(home.model().selection._selectedService->id, kSavedFreeServiceId);
  EXPECT_EQ(home.model().connect._selectedProtocol, VPNProtocolType::quelvoKestrix);
}

// A sign-out while the answers are on their way makes the load stale. The account listener then
// empties the list and forgets the capabilities, and its own load does nothing signed out, so
// whatever shows up after would be the stale load's.
TEST_F(FreeAvailableTest, ALoadThatWentStaleAppliesNothing) {
  data.config = config(json::array({101}));
  auto& home = mountLoaded();
  ASSERT_TRUE(listedFree());

  data.config = config(json::array({102}));
  data.capabilities["limits"]["free_unlocked_by_paid"] = true;
  serve();
  backend->on("GET", "/free-vpn/capabilities",
              fakes::FakeResponse::success(data.capabilities).after(150ms));
  const size_t locationReads = backend->requests("GET", "/free-vpn/locations").size();
  const auto loading = home._loadFreeAvailable();
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  await(loading);
  drain();  // the dropped load must list and read nothing, however long we wait
  EXPECT_FALSE(listedFree());
  EXPECT_FALSE(home.model().trial._freeCapabilities);
  EXPECT_FALSE(home.model().trial._hasSavedFree);
  EXPECT_EQ(backend->requests("GET", "/free-vpn/locations").size(), locationReads);
}

// The route answers, held until the test lets them through.
std::vector<Completer<FreeUpsellPtr>> gRoutes;
Task<FreeUpsellPtr> heldRoute(FreeUpsellPtr) {
  gRoutes.emplace_back();
  return gRoutes.back().future();
}

TEST_F(FreeAvailableTest, OnlyTheLatestUpsellTakesItsRouteAnswer) {
  gRoutes.clear();
  homeFreeOffersSeams().upsellForRoute.replace(heldRoute);
  auto& home = mountLoaded();
  ASSERT_EQ(gRoutes.size(), 1u);
  const FreeUpsellPtr first = home.model().trial._routeUpsellSource;
  ASSERT_TRUE(first);
  EXPECT_EQ(first, home.model().trial._freeCapabilities->upsell);

  load();  // a new read: a new upsell object
  ASSERT_EQ(gRoutes.size(), 2u);
  const FreeUpsellPtr second = home.model().trial._routeUpsellSource;
  EXPECT_NE(second, first);

  gRoutes[0].complete(std::make_shared<const FreeUpsell>(first->withoutSums()));
  settle();
  EXPECT_FALSE(home.model().trial._routeUpsell);
  const auto routed = std::make_shared<const FreeUpsell>(second->withoutSums());
  gRoutes[1].complete(routed);
  settle();
  EXPECT_EQ(home.model().trial._routeUpsell, routed);

  // An upsell without prices is not routed at all.
  data.capabilities["upsell"] = {{"exit_country", "DE"}};
  serve();
  load();
  EXPECT_EQ(gRoutes.size(), 2u);
  gRoutes.clear();
}

TEST_F(FreeAvailableTest, TheAddServerPageOffersTheFreeTariffWhereThePolicyPlacesIt) {
  struct Case {
    json position;  // the policy's "location_picker_free_position"; null: left out
    bool hasFreeConfig;
    bool shown;
    std::string placement;
  };
  const Case cases[] = {
      {"top", false, true, "top"},
      {"bottom", false, true, "bottom"},
      {" Top ", false, true, "top"},
      {"hidden", false, false, "hidden"},
      {nullptr, false, false, "hidden"},
      {"sideways", false, false, "hidden"},
      // The account already holds a free configuration elsewhere.
      {"top", true, false, "hidden"},
  };
  data.config = nullptr;
  mountLoaded();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position.dump());
    auto& policy = data.capabilities["ui_policy"];
    if (c.position.is_null()) {
      policy.erase("location_picker_free_position");
    } else {
      policy["location_picker_free_position"] = c.position;
    }
    data.capabilities["has_free_config"] = c.hasFreeConfig;
    serve();
    load();
    if (!c.hasFreeConfig) {
      ASSERT_TRUE(state().model().trial._freeReady);
    }
    const ChangeLocationArgs args = AddServerFlow(state())._addServerArgs();
    EXPECT_EQ(args.showFreeEntry, c.shown);
    EXPECT_EQ(args.freeEntryPlacement, c.placement);
    // The entry names the tariff's rate.
    ASSERT_TRUE(args.freeLimits);
    EXPECT_EQ(args.freeLimits->rateMbps, data.capabilities["limits"].value("rate_mbps", 0));
  }
}

}  // namespace
}  // namespace quelvo::testing

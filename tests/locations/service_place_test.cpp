// Service labels and places in German, and the city index loaded from the fake backend.
#include "services/service_place.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/service_location_label.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/package_list_api.h"

namespace quelvo {
namespace {

using testing::AccountCallsTest;

// Every service built here has the id "1" unless edit changes it, so the tests tell their results
// apart by position. The fields are frozen once edit returns.
ActiveServicePtr service(std::function<void(ActiveServiceFields&)> edit) {
  ActiveServiceFields f;
  f.id = "1";
  edit(f);
  return std::make_shared<const ActiveService>(std::move(f));
}

TEST(ServiceLabels, WorkedExamplesInGerman) {
  // The first service has no German city name, so the English one is used without its number,
  // while the country name is German and the flag becomes "de".
  const auto labels =
      serviceLocationLabels({service([](auto& f) {
                               f.flag = "DE";
                               f.countryNames = {{"en", "Germany"}, {"de", "Deutschland"}};
                               f.cityNames = {{"en", "Frankfurt 2"}};
                               f.label = "Personal";
                             }),
                             service([](auto& f) {
                               // With no country or city names the location stands in as the name,
                               // minus its trailing number: "sg-sin-1" gives "sg-sin". The shared
                               // tier also cuts the label to "SHARED".
                               f.vpnTier = "shared";
                               f.label = "SHARED VPN";
                               f.location = "sg-sin-1";
                             }),
                             service([](auto& f) {
                               f.label = "SHARED VPN";
                               f.location = "x";
                             }),
                             service([](auto& f) {
                               // An external service is named by its trimmed address alone. Its
                               // flag and label are set here to show that they are left out of the
                               // result.
                               f.access = "external";
                               f.ipv4 = " 203.0.113.5 ";
                               f.label = "Mine";
                               f.flag = "de";
                             }),
                             service([](auto& f) {
                               // This billing mode does not turn the service into an address
                               // entry: the name still comes from the location, "de-fra-2" without
                               // its number.
                               f.billingMode = "external_justhost";
                               f.location = "de-fra-2";
                             }),
                             service([](auto& f) {
                               // The city differs from the country only in case, so the comparison
                               // has to ignore case for it to be dropped.
                               f.flag = "fra";
                               f.countryNames = {{"en", "France"}};
                               f.cityNames = {{"en", "france"}};
                             })},
                            "de");
  // Stops the test on a wrong count, since the checks below index into the list.
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels[0], (ServiceLocationLabel{"Deutschland", "Frankfurt", "de", "Personal"}));
  EXPECT_EQ(labels[0].detail(), "Frankfurt \u00B7 Personal");
  EXPECT_EQ(labels[1], (ServiceLocationLabel{"sg-sin", std::nullopt, std::nullopt, "SHARED"}));
  EXPECT_EQ(labels[2].label, "SHARED VPN") << "only a shared service shortens the label";
  EXPECT_EQ(labels[3],
            (ServiceLocationLabel{"203.0.113.5", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(labels[4].name, "de-fra");
  EXPECT_EQ(labels[5], (ServiceLocationLabel{"France", std::nullopt, std::nullopt, std::nullopt}))
      << "a three-letter flag gives no code; a city equal to the country is dropped";
  // With neither a city nor a label there is nothing to join, so the detail is absent rather than
  // an empty string.
  EXPECT_FALSE(labels[5].detail().has_value());
}

struct PlaceCase {
  const char* locationName;
  ServicePlace::Hints hints;
  ServicePlace expected;
  const char* title;
};

// Resolves each case in German and checks both the parts and the joined title. The checks do not
// stop the loop, so one run reports every failing case.
void expectPlaces(const std::vector<PlaceCase>& cases) {
  for (const auto& c : cases) {
    const auto place = ServicePlace::resolve("de", c.locationName, c.hints);
    EXPECT_EQ(place, c.expected) << c.locationName << " / " << c.hints.country;
    EXPECT_EQ(place.title(), c.title) << c.locationName;
  }
}

// The place catalogue is shared static state. Each test therefore starts and ends with a reset and
// loads through a fetch that asks the fake backend.
class ServicePlaces : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    // The reset has to come before the fetch is replaced, because it also puts the default fetch
    // back, as the last part of the warm test relies on.
    ServicePlaceCatalog::resetForTest();
    ServicePlaceCatalog::fetch() = [this]() -> Task<DataOrFailure<ServicePlaceCatalog::Countries>> {
      auto sent =
          MyAPI::_callerAccountRequest(backend->apiBase() + "/packages/full-list",
                                       MyAPI::captureAccountRequestScope(), CallerRequestArgs{});
      HttpResponse response = co_await sent;
      // A refused request is returned as a failure value, not thrown, so warm can end normally and
      // leave the catalogue unloaded.
      if (response.status != 200) {
        co_return DataOrFailure<ServicePlaceCatalog::Countries>::expected(UserText::of("failed"));
      }
      co_return DataOrFailure<ServicePlaceCatalog::Countries>::data(
          readVpnCountries(RecordJson(response.data()["data"])));
    };
  }
  void TearDown() override {
    // The installed fetch holds this, so it has to be dropped before the fixture goes away.
    ServicePlaceCatalog::resetForTest();
    AccountCallsTest::TearDown();
  }
  // The German names carry "(DE)" so that a name taken from the catalogue can be told from the
  // service's own text. Amsterdam has a location slug and São Paulo has none, which covers both
  // ways of finding an entry.
  void serveCatalogue() {
    backend->on("GET", "/packages/full-list", [](const fakes::FakeRequest&) {
      return fakes::FakeResponse::success(nlohmann::json::parse(R"J([{"flag":"nl","packages":[
        {"id":"1","location":"nl-ams","pricing":[{"id":"a"}],
         "city_names":[{"lang":"en","name":"Amsterdam"},{"lang":"de","name":"Amsterdam (DE)"}]}]},
        {"flag":"br","packages":[{"id":"2","pricing":[{"id":"b"}],
         "city_names":[{"lang":"en","name":"São Paulo"},{"lang":"de","name":"São Paulo (DE)"}]}]}])J"));
    });
  }
};

TEST_F(ServicePlaces, WorkedExamplesInGermanBeforeAndAfterTheCatalogueLoaded) {
  // The hints are the country, its code and the location slug, in that order.
  const ServicePlace::Hints netherlands{"Netherlands", "", "nl-ams"};
  // Before a load, country names and aliases such as Holland and UK already resolve. A code
  // without a known name, "xx", is shown in capitals if no location name is given. An unknown
  // country keeps its own text and gets no code, and a location equal to the country is not
  // repeated as the city.
  expectPlaces({
      {"Amsterdam 3",
       netherlands,
       {"Niederlande", "Amsterdam", "nl"},
       "Niederlande \u00B7 Amsterdam"},
      {"", {}, {"VPN", std::nullopt, std::nullopt}, "VPN"},
      {"Rotterdam",
       {"Holland", "", ""},
       {"Niederlande", "Rotterdam", "nl"},
       "Niederlande \u00B7 Rotterdam"},
      {"London",
       {"UK", "", ""},
       {"Vereinigtes Königreich", "London", "gb"},
       "Vereinigtes Königreich \u00B7 London"},
      {"Somewhere", {"xx", "", ""}, {"Somewhere", std::nullopt, "xx"}, "Somewhere"},
      {"", {"xx", "", ""}, {"XX", std::nullopt, "xx"}, "XX"},
      {"Atlantis",
       {"Atlantis Land", "", ""},
       {"Atlantis Land", "Atlantis", std::nullopt},
       "Atlantis Land \u00B7 Atlantis"},
      {"Berlin",
       {"Germany", "DE", ""},
       {"Deutschland", "Berlin", "de"},
       "Deutschland \u00B7 Berlin"},
      {"deutschland", {"", "de", ""}, {"Deutschland", std::nullopt, "de"}, "Deutschland"},
  });

  serveCatalogue();
  const auto before = ServicePlaceCatalog::revision().value();
  // The same Amsterdam input is resolved again after this load, so the changed city name can come
  // only from the catalogue.
  await(ServicePlaceCatalog::warm());
  EXPECT_EQ(ServicePlaceCatalog::revision().value(), before + 1);
  // The number is removed before the lookup: "SÃO PAULO 2" has to match "São Paulo" without case.
  // The country stays "Brazil" because only the city name is taken from the entry.
  expectPlaces({
      {"Amsterdam 3",
       netherlands,
       {"Niederlande", "Amsterdam (DE)", "nl"},
       "Niederlande \u00B7 Amsterdam (DE)"},
      // Without the slug the English name finds the entry too.
      {"Amsterdam",
       {"Netherlands", "", ""},
       {"Niederlande", "Amsterdam (DE)", "nl"},
       "Niederlande \u00B7 Amsterdam (DE)"},
      // An English name in capitals beyond ASCII finds its entry as well.
      {"SÃO PAULO 2",
       {"Brazil", "", ""},
       {"Brazil", "São Paulo (DE)", "br"},
       "Brazil \u00B7 São Paulo (DE)"},
  });
}

TEST_F(ServicePlaces, WarmLoadsOnceWhileSignedInAndRetriesAfterAFailure) {
  MyAPI::_setAccessToken(std::nullopt);
  // Signed out, warm finishes at once without the main loop running, and sends nothing.
  auto signedOut = ServicePlaceCatalog::warm();
  EXPECT_TRUE(signedOut.done());
  EXPECT_TRUE(backend->requests("/packages/full-list").empty());

  MyAPI::_setAccessToken(testing::kTokenA);
  backend->on("GET", "/packages/full-list", [](const fakes::FakeRequest&) {
    return fakes::FakeResponse::json(500, {{"status", "error"}});
  });
  // The failed load must not be remembered as finished, or the next warm would skip its request
  // and the catalogue would stay empty for the session.
  await(ServicePlaceCatalog::warm());
  EXPECT_EQ(ServicePlaceCatalog::revision().value(), 0) << "a failed load raises nothing";

  serveCatalogue();
  // Both calls start before either is awaited, so the second has to join the load in progress.
  // Without that the count below would be 3.
  auto first = ServicePlaceCatalog::warm();
  auto second = ServicePlaceCatalog::warm();
  await(first);
  await(second);
  EXPECT_EQ(backend->requests("/packages/full-list").size(), 2u)
      << "one failed load, then one shared load";
  EXPECT_EQ(ServicePlaceCatalog::revision().value(), 1);
  await(ServicePlaceCatalog::warm());
  EXPECT_EQ(backend->requests("/packages/full-list").size(), 2u) << "a finished load is kept";

  // The default fetch reads the backend's full package list.
  ServicePlaceCatalog::resetForTest();
  // The default fetch goes through this API, so its state is reset as well to make the next load
  // start fresh.
  PackageListApi::resetForTest();
  // The backend still holds the two earlier requests, so the check compares against a count taken
  // here.
  const size_t asked = backend->requests("/packages/full-list").size();
  await(ServicePlaceCatalog::warm());
  EXPECT_EQ(backend->requests("/packages/full-list").size(), asked + 1);
  // The reset put the revision back to 0, so one successful load brings it to 1 again.
  EXPECT_EQ(ServicePlaceCatalog::revision().value(), 1);
  EXPECT_EQ(ServicePlace::resolve("de", "Amsterdam 3", {"Netherlands", "", "nl-ams"}).title(),
            "Niederlande \u00B7 Amsterdam (DE)");
}

}  // namespace
}  // namespace quelvo

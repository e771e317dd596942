// Saves location_split_rest.png (an entry, two rules, one to a deleted service, and a chosen
// others), location_split_off.png (split off with others unchosen) and location_split_picker.png
// (the entry's destination picker, with its search).
#include "pages/split/location_split_install.h"
#include "pages/split/location_split_page.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// {"client_id":"acc-1"}, unsigned.
constexpr const char* kToken = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";

ActiveServicePtr service(std::string id, std::string flag, std::string country, std::string city,
                         std::string tier = "personal") {
  ActiveServiceFields f;
  f.id = std::move(id);
  f.flag = std::move(flag);
  f.location = country;
  f.countryNames = {{"en", country}};
  f.cityNames = {{"en", std::move(city)}};
  f.vpnTier = std::move(tier);
  return std::make_shared<ActiveService>(f);
}

ActiveServiceList services() {
  return {service("11", "nl", "Netherlands", "Amsterdam"),
          service("12", "de", "Germany", "Berlin"),
          service("13", "fi", "Finland", "Helsinki", "shared"),
          service("14", "us", "United States", "New York"),
          service("15", "sg", "Singapore", ""),
          service("16", "gb", "United Kingdom", "London"),
          service("17", "se", "Sweden", "Stockholm")};
}

class LocationSplitScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    MyAPI::_setAccessToken(kToken);
    installLocationSplitNeighbours();  // the split page's banners, as the program installs them
  }
  void TearDown() override {
    ScreenTest::TearDown();
    MyAPI::resetForTest();
  }
  void openWith(LocationSplitConfig config, std::string savedEntry) {
    LocationSplitPageArgs a;
    a.config = std::make_shared<LocationSplitConfig>(std::move(config));
    a.services = services();
    a.catalogPresets = {{.id = "country:RU", .name = "Russia", .networkCount = 8000},
                        {.id = "country:CN", .name = "China", .networkCount = 5000}};
    a.savedEntryServiceId = std::move(savedEntry);
    a.scope = MyAPI::captureAccountRequestScope();
    a.isCurrent = [] { return true; };
    open(kLocationSplitPageRoute, MakeLocationSplitPage(std::move(a)));
  }
};

TEST_F(LocationSplitScreens, AtRestSplitOffAndThePicker) {
  LocationSplitConfig config;
  config.entryServiceId = "11";
  config.others = "12";
  config.rules = {{"country:RU", "direct"}, {"country:CN", "99"}};
  openWith(config, "11");
  ASSERT_NE(driver->find("destination-country:RU"), nullptr);
  EXPECT_GT(shoot("location_split_rest.png", 0x6FA0FF, 40), 0.0005);  // the accent of the cards
  backToFirst();

  openWith(LocationSplitConfig{}, "");
  ASSERT_NE(driver->find("location-split-disabled-chip"), nullptr);
  EXPECT_GT(shoot("location_split_off.png", 0xFFB74D, 40), 0.00003);  // the amber "Off" chip

  // Off and seven services: eight options, so the picker has its search.
  ASSERT_TRUE(driver->tap("location-split-entry"));
  ASSERT_TRUE(settleOn("location-split-destination-search"));
  ASSERT_NE(driver->find("location-split-destination-search"), nullptr);
  EXPECT_GT(shoot("location_split_picker.png", 0xFFFFFF, 40), 0.0005);
  ASSERT_TRUE(driver->tap("location-split-picker-close"));
  settle();
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing

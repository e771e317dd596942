#pragma once
// The location split editor on a root navigator under the headless tester, signed in, with the
// split fixture's fake backend, fake clock and telemetry read back from "/events".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/split/location_split_install.h"
#include "pages/split/location_split_page.h"
#include "pages/split/location_split_seams.h"
#include "pages/split/location_split_state.h"
#include "split/split_fixture.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {

struct ServiceSpec {
  std::string id;
  std::string flag = "de";
  std::string country = "Germany";
  std::string city;
  std::string access = "owner";
  std::string vpnTier = "personal";
  bool ruAutoPairEntry = false;
  std::optional<int64_t> pairedExit;
  std::optional<std::string> company;
};

inline ActiveServicePtr makeService(const ServiceSpec& s) {
  ActiveServiceFields f;
  f.id = s.id;
  f.flag = s.flag;
  f.location = s.country;
  f.countryNames = {{"en", s.country}};
  if (!s.city.empty()) f.cityNames = {{"en", s.city}};
  f.access = s.access;
  f.vpnTier = s.vpnTier;
  f.isRuAutoPairEntry = s.ruAutoPairEntry;
  f.pairedExitServiceId = s.pairedExit;
  f.corporateOrganizationId = s.company;
  return std::make_shared<ActiveService>(f);
}

class LocationSplitTest : public SplitTest {
 protected:
  void SetUp() override {
    SplitTest::SetUp();
    LocationSplitSeams::resetForTest();
    installLocationSplitNeighbours();  // the page's banners, as the program installs them
    signIn("acc-1");
    tester = std::make_unique<WidgetTester>(&clock);
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->setSize({400, 2400});  // the whole page on screen, so every control can be tapped
  }
  void TearDown() override {
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    LocationSplitSeams::resetForTest();
    SplitTest::TearDown();
  }

  LocationSplitPageArgs argsWith(LocationSplitConfig config, ActiveServiceList services,
                                 std::string savedEntry = "") {
    LocationSplitPageArgs a;
    a.config = std::make_shared<LocationSplitConfig>(std::move(config));
    a.services = std::move(services);
    a.savedEntryServiceId = std::move(savedEntry);
    a.scope = MyAPI::captureAccountRequestScope();
    a.isCurrent = [] { return true; };
    return a;
  }
  // Pushes the page and lets its two loads finish.
  LocationSplitPageState& open(LocationSplitPageArgs a) {
    opened = a.config;
    result = MyNavigator::pushToRightRaw(*home, kLocationSplitPageRoute,
                                         MakeLocationSplitPage(std::move(a)));
    pump();
    return state();
  }
  // Frames and answers until nothing is on its way, then the animations they started.
  void pump() {
    ASSERT_TRUE(quiet->wait(clock, [this] { tester->pump(); })) << "the page did not come to rest";
    tester->pumpAndSettle();
  }
  LocationSplitPageState& state() {
    return tester->stateOf<LocationSplitPageState>(byType<LocationSplitPage>());
  }
  bool shown(const std::string& key) { return tester->exists(byKey(Key(key))); }
  void tapKey(const std::string& key) {
    tester->tap(byKey(Key(key)));
    pump();
  }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  std::shared_ptr<LocationSplitConfig> opened;
  Task<std::any> result;
};

}  // namespace quelvo::testing

// Saves change_location_find_best.png (the find-best card naming a kept result),
// change_location_plan_stacked.png (the plan card above the picker) and
// change_location_plan_wide.png (the card beside the picker in a wide, low window).
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "features/best_location/screens/best_location_page.h"
#include "pages/change_location/change_location_page.h"
#include "pages/change_location/change_location_page_state.h"
#include "pages/change_location/location_picker.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/others/primary_background.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

constexpr const char* kToken = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";

json package(const std::string& id, const std::string& city) {
  const json names = json::array({{{"lang", "en"}, {"name", city}}});
  return {{"id", id},
          {"names", names},
          {"city_names", names},
          {"location", id},
          {"ready", 1},
          {"probe_url", "https://" + id + ".probe.test/ping"},
          {"pricing", json::array({{{"id", id + "-1m"}, {"price", "4.99"}, {"term", "1"}}})}};
}

// The order matters to the tests: the first country is the selected one and the second serves as
// the kept result.
json catalogue() {
  auto country = [](std::string id, std::string name, json packages, bool recommended = false) {
    return json{{"id", id},
                {"flag", id},
                {"recommended", recommended},
                {"names", {{{"lang", "en"}, {"name", name}}}},
                {"packages", std::move(packages)}};
  };
  return json::array({
      country("de", "Germany", json::array({package("de-1", "Frankfurt")}), true),
      country("nl", "Netherlands", json::array({package("nl-1", "Amsterdam")})),
      country("fi", "Finland", json::array({package("fi-1", "Helsinki")})),
      country("us", "United States", json::array({package("us-1", "New York")})),
  });
}

// Searches the element tree depth first and returns the first state of type S, or null if there is
// none. The tree owns the state, so the pointer must not be used after its page is gone.
template <class S>
S* findState(Element& root) {
  S* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    // visitChildren goes on to the siblings after a match, so the later calls have to stop here to
    // keep the first one.
    if (found) return;
    if (auto* se = dynamic_cast<StatefulElement*>(&e))
      if (auto* s = dynamic_cast<S*>(&se->state())) {
        found = s;
        return;
      }
    e.visitChildren(walk);
  };
  walk(root);
  return found;
}

class ChangeLocationBestScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base set-up returns only from that function, so it must be checked here before
    // a backend is started.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    // A constant takes the place of a varying value, so any retry delays are the same in each run.
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    // The hook captures the fixture and looks up the backend when called, which is why TearDown
    // also resets MyAPI.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(kToken);
    backend->on("GET", "/packages/full-list", FakeResponse::success(catalogue()));
    backend->on("GET", "/services/active",
                FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
    // json::object makes the single pair an object and not a list of two strings.
    backend->on("GET", "/split-tunneling/intent",
                FakeResponse::success(json::object({{"home_country", "nl"}})));
    backend->on("GET", "/split-tunneling/presets", FakeResponse::success(json::array()));
    backend->on("POST", "/split-tunneling/intent", FakeResponse::success());
  }
  void TearDown() override {
    // The screen goes first, so its widgets are gone before the backend they talk to.
    ScreenTest::TearDown();
    backend.reset();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
  }
  void resize(int width, int height) {
    // GTK keeps a window that is not resizable at the size its content asks for, so this has to
    // come before the resize.
    gtk_window_set_resizable(GTK_WINDOW(win), TRUE);
    // A window cannot become smaller than its content's size request, so the request must change
    // with it.
    gtk_widget_set_size_request(host->widget(), width, height);
    gtk_window_resize(GTK_WINDOW(win), width, height);
    // gtk_window_resize only asks for a size. The new allocation comes later through the main
    // loop, and a picture taken earlier would show the old layout.
    ASSERT_TRUE(runMainLoopUntil([&] {
      return gtk_widget_get_allocated_width(win) == width &&
             gtk_widget_get_allocated_height(win) == height;
    }));
    settle();
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(ChangeLocationBestScreens, FindBestCardWithAKeptResult) {
  LocationPickerArgs picker;
  picker.countries = readVpnCountries(RecordJson(catalogue()));
  picker.selectedCountryId = "de";
  picker.selectedCityId = picker.countries.front().cities().front().cityId;
  picker.onSelected = [](const VpnCountry&, const VpnCity&) {};
  picker.onFindBest = [] {};
  LocationLatency kept;
  // The kept result is Amsterdam while Frankfurt is selected, so the card's text cannot be
  // mistaken for the selection.
  kept.country = picker.countries[1];
  kept.package = kept.country.packages.front();
  // In microseconds: 23400 is 23.4 ms.
  kept.rtt = std::chrono::microseconds(23400);
  kept.reachable = true;
  picker.keptBest = kept;
  open("Picker", PrimaryBackground(Padding(EdgeInsets::all(16), make<LocationPicker>(picker))));
  ASSERT_TRUE(driver->waitFor("find-best-location"));
  EXPECT_GT(shoot("change_location_find_best.png", 0x4B6EF0, 30), 0.0005);
}

TEST_F(ChangeLocationBestScreens, PlanCardStackedAndWide) {
  open(kChangeLocationPageRoute, MakeChangeLocationPage({}));
  ASSERT_TRUE(driver->waitFor("find-best-location"));
  ASSERT_TRUE(driver->tap("find-best-location"));
  BestLocationPageState* best = nullptr;
  // The page is pushed asynchronously and its arguments are needed, so the tree is searched until
  // its state turns up.
  ASSERT_TRUE(runMainLoopUntil([&] {
    best = findState<BestLocationPageState>(*host->view().rootElement());
    return best != nullptr;
  }));
  settle();
  // The change-location page remains in the tree beneath the one that covers it.
  auto* page = findState<ChangeLocationPageState>(*host->view().rootElement());
  ASSERT_NE(page, nullptr);
  // Takes country and package from the page's catalogue; the id must be one that is listed there.
  auto at = [&](const std::string& id) {
    auto found = page->_locate(id);
    LocationLatency l;
    l.country = found->country;
    for (const auto& p : found->city.packages)
      if (p.id == id) l.package = p;
    l.reachable = true;
    return l;
  };
  // Calling the callback directly stands in for a measuring run, which the invented probe hosts
  // could not answer. Nothing is owned, so the entry is ordered as well and the plan has three
  // picks.
  best->widget().args.onPair(at("nl-1"), {at("us-1")}, true, {},
                             {at("nl-1"), at("us-1"), at("fi-1")});
  ASSERT_TRUE(runMainLoopUntil([&] { return driver->find("order-plan-card") != nullptr; }));
  settle();
  EXPECT_GT(shoot("change_location_plan_stacked.png", 0x4265E8, 30), 0.0002);  // the active row
  // Wide and low enough for the card to move beside the picker.
  resize(932, 700);
  ASSERT_TRUE(driver->waitFor("order-plan-wide"));
  EXPECT_GT(shoot("change_location_plan_wide.png", 0x4265E8, 30), 0.0002);
}

}  // namespace
}  // namespace quelvo::testing

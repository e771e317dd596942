// The assistant of quelvo-sim for the demo account: one message asks for every screen card, and
// each card finds what it names in the simulator's own data (the listed service, the one Berlin
// package and its yearly price, the location split's loads); on a wide window the panel stays
// open beside each page.
#include "features/oskel/oskel_seams.h"
#include "oskel/oskel_workspace_fixture.h"
#include "pages/split/location_split_page.h"
#include "services/my_api/http/request_options.h"
#include "services/my_api/my_api.h"
#include "support/simulator_process.h"
#include "utils/navigator_ready.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

struct OskelSimRecord {
  std::vector<std::string> services;
  std::vector<OskelPurchasePreset> presets;
  int splitLoads = 0;
};
OskelSimRecord& oskelSimRecord() {
  static OskelSimRecord record;
  return record;
}

// The real loads of the split editor; a stand-in page opens with them.
Task<std::any> oskelSimSplitLoad(AccountRequestScope scope, std::function<bool()> isCurrent) {
  auto loading = loadLocationSplitEditor(std::move(scope), std::move(isCurrent));
  const std::optional<LocationSplitPageArgs> args = co_await loading;
  if (!args) co_return std::any();
  ++oskelSimRecord().splitLoads;
  co_return std::any(*args);
}

// Every screen's stand-in page, recording what its card found.
Widget oskelSimPage(const OskelScreenArgs& args) {
  if (args.service) {
    oskelSimRecord().services.push_back(args.service->id);
    return Text("server page");
  }
  if (args.preset) {
    oskelSimRecord().presets.push_back(*args.preset);
    return Text("purchase page");
  }
  if (args.loaded.has_value()) return Text("split editor");
  return Text(args.screen + " page");
}

class OskelSimulatorTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    sim = std::make_unique<SimulatorProcess>();
    base = sim->desktopBase();
    ASSERT_FALSE(base.empty());
    oskelSimRecord() = {};
    for (std::string_view screen : kOskelScreens)
      pages().add<OskelScreenArgs>(oskelScreenRoute(screen), &oskelSimPage);
    oskelSeams().locationSplitLoad.replace(&oskelSimSplitLoad);
  }
  void TearDown() override {
    OskelWorkspaceTest::TearDown();
    sim.reset();
  }
  void signInAsDemo() {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent = MyAPI::_client().request(
        base + "/sign-in", options,
        RequestBody::ofJson({{"email", "demo@quelvovpn.test"}, {"password", "demo1234"}}));
    ASSERT_TRUE(until([&] { return sent.done(); }));
    const HttpResponse reply = sent.get();
    ASSERT_TRUE(reply.data().contains("data"));
    MyAPI::_setAccessToken(reply.data()["data"].value("token", ""));
    MyAPI::_raiseAccountRevision();
  }
  std::string topRoute() {
    NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
    return navigator && navigator->current() ? navigator->current()->name() : std::string();
  }

  std::unique_ptr<SimulatorProcess> sim;
};

TEST_F(OskelSimulatorTest, EveryScreenCardFindsWhatItNamesInTheSimulator) {
  signInAsDemo();
  mount({1000, 720});
  open();
  state()._composer.setText(
      "Open my server, plans, locations, fastest, exits, my account, restore");
  spawn(state()._send(), "send");
  ASSERT_TRUE(settleUntil([&] { return !oskel().busy && oskel().messages.size() == 2; }));
  const std::vector<OskelAction> cards = oskel().messages.back().actions;
  std::vector<std::string> screens;
  for (const OskelAction& a : cards) screens.push_back(a.parameters.value("screen", ""));
  EXPECT_EQ(screens, (std::vector<std::string>{"services", "catalog", "catalog", "best_location",
                                               "location_split", "account", "restore_purchases"}));

  // Every card but the restore opens a page under its screen's route.
  for (size_t i = 0; i + 1 < cards.size(); ++i) {
    SCOPED_TRACE(screens[i]);
    oskel().errorKey.reset();
    state()._action(cards[i]);
    ASSERT_TRUE(settleUntil(
        [&] { return oskel().errorKey || topRoute() == oskelScreenRoute(screens[i]); }));
    EXPECT_FALSE(oskel().errorKey) << *oskel().errorKey;
    EXPECT_EQ(oskel().actionView(cards[i]).status, "completed");
    EXPECT_TRUE(oskel().isOpen) << "a wide window keeps the panel beside the page";
    navigatorOfKey(oskelNavigatorKey())->popUntilFirst();
    tester->pumpAndSettle();
  }
  EXPECT_EQ(oskelSimRecord().services, std::vector<std::string>{"1485"});
  ASSERT_EQ(oskelSimRecord().presets.size(), 1u);
  EXPECT_EQ(oskelSimRecord().presets[0].package.id, "de-2");
  EXPECT_EQ(oskelSimRecord().presets[0].countryId, "de");
  EXPECT_EQ(oskelSimRecord().presets[0].termMonths, std::optional<int>(12));
  EXPECT_EQ(oskelSimRecord().splitLoads, 1);
}

}  // namespace
}  // namespace quelvo::testing

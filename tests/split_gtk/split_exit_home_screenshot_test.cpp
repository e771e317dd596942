// The signed-in home of an account whose split exit is down, in a 400 x 720 window: saves
// split_exit_home.png with the down-exit card under the ring, and closes it with a real click.
#include <gtest/gtest.h>

#include "../home/fake_home_engine.h"
#include "composition/split_exit_wiring.h"
#include "fakes/unsigned_jwt.h"
#include "pages/home/home_page.h"
#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/split_exit_home_slot.h"
#include "services/my_api/my_api.h"
#include "services/split_routing/split_exit_dismissals.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

constexpr uint32_t kSplitExitHomeScreenshotCardFill = 0xFF231C14;

// Takes the JSON through text, because fromJson reads a RecordJson.
ActiveServicePtr serviceOf(const nlohmann::json& j) {
  return std::make_shared<const ActiveService>(
      ActiveService::fromJson(RecordJson::parse(j.dump())));
}

// Describes a working service with one protocol. It has no split_exit, so a caller adds that field
// to mark a service as a down exit.
nlohmann::json serviceJson(const std::string& id, const std::string& city,
                           const std::string& flag) {
  return {{"id", id},
          {"service_tier", "personal"},
          {"vpn_tier", "personal"},
          {"location", city},
          {"flag", flag},
          {"city_names", {{"en", city}}},
          {"configuration_version", "v1"},
          {"protocols",
           {{{"id", "wireguard"},
             {"name", "WireGuard"},
             {"artefacts", {{"peer1_conf", "W0ludGVyZmFjZV0="}}}}}}};
}

// Stands in for the account's service read and ignores both parameters, which are there to fit the
// seam. Frankfurt, 1486, is the down exit; its entry and via both point to 1485, so Amsterdam has
// to be in the same list.
Task<ServicesRead> withADownExit(AccountRequestScope, OwnerTest) {
  nlohmann::json exit = serviceJson("1486", "Frankfurt", "DE");
  exit["split_exit"] = {{"state", "down"}, {"entry", "1485"}, {"via", "1485"}};
  co_return ServicesRead::data(
      {serviceOf(serviceJson("1485", "Amsterdam", "NL")), serviceOf(exit)});
}

class SplitHomeScreen : public testing::ScreenTest {
 protected:
  // The installs come last: they fill seams, and a reset after them would wipe what they put
  // there.
  void SetUp() override {
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
    SplitExitDismissals::resetForTest();
    MyAPI::resetForTest();
    ScreenTest::SetUp();
    installSplitExitNeighbours();
    installSplitExitHomeCard();
  }
  // The page closes before the seams are reset, so it never runs against defaults in mid-test.
  void TearDown() override {
    backToFirst();
    ScreenTest::TearDown();
    MyAPI::resetForTest();
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
    SplitExitDismissals::resetForTest();
  }
  // Finds the page's state by walking up from the home view, and returns null when that view is
  // not on screen.
  HomePageState* homeState() {
    Element* home = driver->find("home-view");
    return home ? home->findAncestorState<HomePageState>() : nullptr;
  }
};

TEST_F(SplitHomeScreen, TheSignedInHomeShowsTheDownExitCardAndItCloses) {
  fakes::JwtClaims c;
  c.exp = std::chrono::duration_cast<std::chrono::seconds>(
              (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
              .count();
  c.clientId = "acc-1";
  c.sid = "s1";
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
  // Replaced before the page opens, so that even a read started by the page itself gets the fake
  // list.
  homeSeams().performActiveServicesRead.replace(withADownExit);
  open("/home", MakeHomePage({.engine = std::make_shared<testing::FakeHomeEngine>()}));
  HomePageState* state = homeState();
  ASSERT_NE(state, nullptr);
  // Starts the load explicitly; the card can appear only after its result has reached the page.
  spawn(state->_loadActiveServers(), "first load");
  ASSERT_TRUE(settleOn("split-exit-card"));
  ASSERT_NE(driver->find("split-exit-card"), nullptr);
  EXPECT_GT(shoot("split_exit_home.png", kSplitExitHomeScreenshotCardFill, 3), 0.01);
  ASSERT_TRUE(driver->tap("split-exit-dismiss"));
  settle();
  // The dismissal is stored under the id of the exit, 1486, not under its entry 1485. The set must
  // hold just that one id, and the card must leave the screen as well.
  EXPECT_EQ(SplitExitDismissals::instance().dismissed(), (std::set<std::string>{"1486"}));
  EXPECT_EQ(driver->find("split-exit-card"), nullptr);
}

}  // namespace
}  // namespace quelvo

// The trial on the home screen in a 400 x 720 window, over the fake trial engine: a guest's start
// row above the sign-in actions (home_nopay_offer.png), the pick (home_nopay_picking.png), the
// running card with its row and the protocol pill (home_nopay_running.png), the tunnel off
// (home_nopay_vpn_off.png), a failed search (home_nopay_failed.png), the return window
// (home_nopay_return.png) and a signed-in account without services (home_nopay_signed_in.png);
// flows B and C: the guest's start rows (home_nopay_b_offer.png, home_nopay_c_offer.png), C's
// return window (home_nopay_c_return.png) and the signed-in offer cards (*_offer_card.png).
#include <gtest/gtest.h>

#include <functional>

#include "../home/fake_home_engine.h"
#include "fakes/unsigned_jwt.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_runtime.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "features/nopay/settings/nopay_server_settings_page.h"
#include "features/nopay/ui/nopay_tr.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_page.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

// Shows home with the trial's hooks installed and moves it from stage to stage by handing finished
// views to a fake trial engine, so no trial runs. The fixture sets the engine and installs the
// hooks before the window exists; a test then opens home, and at() gives the engine a view and
// lets the page settle before keys are looked up and a picture is saved. The value shoot returns
// is not checked here, so the lookups carry the assertions. Engine, hooks, seams and token are
// process-wide and are cleared after each test.
constexpr uint32_t kNopaySheet = 0xFF0E1A30;

// A successful read with no services, for the signed-in tests: the trial's rows are then shown
// without any place of the account.
Task<ServicesRead> nopayNoServicesRead(AccountRequestScope, OwnerTest) {
  co_return ServicesRead::data(ActiveServiceList{});
}

// The common view for all stages; a test changes single fields of the copy it gets.
NopayHomeView nopayTrialView(NopayHomeStage stage, bool signedIn = false) {
  NopayHomeView v;
  v.stage = stage;
  v.signedIn = signedIn;
  v.minutes = 10;
  v.exitPlace = {.country = "DE", .countryName = "Germany", .cityName = "Frankfurt"};
  v.remainingSeconds = 512;
  // The end time is taken from the clock when the view is built and agrees with the 512 seconds
  // above, 8 minutes 32 of the 10.
  v.endsAt = std::chrono::system_clock::now() + std::chrono::seconds(512);
  v.tunnelLook =
      stage == NopayHomeStage::running ? NopayTunnelLook::connected : NopayTunnelLook::idle;
  // Two checks passed and two still open, so one picture shows both looks of a chip.
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::ok},
             {NopayCheckCategory::social, NopayChipState::pending},
             {NopayCheckCategory::messenger, NopayChipState::pending}};
  // While a place is still being picked there is none to name, so the one set above is cleared,
  // and the idle look becomes connecting.
  if (stage == NopayHomeStage::picking) {
    v.exitPlace = {};
    v.tunnelLook = NopayTunnelLook::connecting;
  }
  v.singlesTried = 6;
  v.usedSeconds = 600;
  return v;
}

// The same view in flow B or C, with the B/C part the live model would give it.
NopayHomeView nopayBcView(NopayFlow flow, NopayHomeStage stage, bool signedIn = false) {
  NopayHomeView v = nopayTrialView(stage, signedIn);
  v.flow = flow;
  auto bc = std::make_shared<NopayBcView>();
  bc->flow = flow;
  bc->minutes = 5;
  // True for flow C in the return window alone. C there gives step 1; C at the offer, or B at any
  // stage, gives step 0.
  bc->stage2Open = flow == NopayFlow::c && stage == NopayHomeStage::returnWindow;
  bc->step = bc->stage2Open ? 1 : 0;
  bc->stageSeconds = 300;
  v.bc = bc;
  // Replaces the 10 minutes from nopayTrialView, so the view and its B/C part agree on 5, which is
  // also the 300 seconds of the stage.
  v.minutes = 5;
  return v;
}

class NopayHomeScreens : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ActiveServicesCacheService::resetForTest();
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
    HomeHooksSeams::resetForTest();
    MyAPI::resetForTest();
    NopayRuntime::resetForTest();
    // The setup fails on purpose, so it has no engine to put in place of the fake one. The
    // co_return after the throw is never reached, but it makes the lambda a coroutine: the
    // exception then arises in the task's body and not in a plain call.
    NopayRuntime::setSetupForTest([](std::string) -> Task<NopayTrialSetup> {
      throw std::runtime_error("the fake engine stays");
      co_return NopayTrialSetup{};
    });
    Nopay::setEngine(fake);
    // Installed before the window is made, so the page finds the hooks when it is built.
    NopayTrialHomeHooks::install();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    backToFirst();
    ScreenTest::TearDown();
    // Clears what install() set up, so home tests that run later in this process do not get the
    // trial's rows.
    nopayHomeHooksMaker() = nullptr;
    Nopay::resetForTest();
    NopayRuntime::resetForTest();
    MyAPI::resetForTest();
    HomeSeams::resetForTest();
    HomeViewSeams::resetForTest();
  }
  void signIn() {
    fakes::JwtClaims c;
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "user@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
  }
  void showHome() {
    open("/home", MakeHomePage({.engine = std::make_shared<testing::FakeHomeEngine>()}));
  }
  // Call it with home already open: the page follows the engine's new view, and settle lets it
  // finish redrawing before anything is looked up.
  void at(NopayHomeView v) {
    fake->setView(std::move(v));
    settle();
  }

  // googletest builds a new fixture for each test, so each one starts with a fresh fake. The test
  // and the trial code share this object, which is how setView reaches the page.
  std::shared_ptr<testing::FakeNopayEngine> fake = std::make_shared<testing::FakeNopayEngine>();
};

// One page stays open through all six stages, so each view also has to replace the one before it,
// as when the protocol pill must be gone after the search failed.
TEST_F(NopayHomeScreens, SavesTheGuestStages) {
  showHome();
  at(nopayTrialView(NopayHomeStage::offer));
  EXPECT_NE(driver->find("nopay-start-row"), nullptr) << driver->textUnder();
  EXPECT_NE(driver->find("home-guest-login"), nullptr);
  shoot("home_nopay_offer.png", kNopaySheet, 2);

  at(nopayTrialView(NopayHomeStage::picking));
  EXPECT_NE(driver->find("nopay-trial-card"), nullptr);
  shoot("home_nopay_picking.png", kNopaySheet, 2);

  at(nopayTrialView(NopayHomeStage::running));
  EXPECT_NE(driver->find("nopay-trial-card"), nullptr);
  EXPECT_NE(driver->find("nopay-trial-row"), nullptr);
  EXPECT_NE(driver->find("nopay-protocol-pill"), nullptr);
  shoot("home_nopay_running.png", kNopaySheet, 2);

  at(nopayTrialView(NopayHomeStage::vpnOff));
  EXPECT_NE(driver->find("nopay-pill"), nullptr);
  shoot("home_nopay_vpn_off.png", kNopaySheet, 2);

  at(nopayTrialView(NopayHomeStage::failed));
  EXPECT_NE(driver->find("nopay-trial-card"), nullptr);
  EXPECT_EQ(driver->find("nopay-protocol-pill"), nullptr);
  shoot("home_nopay_failed.png", kNopaySheet, 2);

  at(nopayTrialView(NopayHomeStage::returnWindow));
  shoot("home_nopay_return.png", kNopaySheet, 2);
}

TEST_F(NopayHomeScreens, TheTrialRowsGearIsDrawnNamedAndOpensTheTrialsSettings) {
  showHome();
  at(nopayTrialView(NopayHomeStage::running));
  ASSERT_TRUE(settleOn("location-tile-trailing"));
  // Compared with an empty list rather than by its size, so a failure prints the names of the
  // missing pictures.
  EXPECT_EQ(driver->missingArt("nopay-trial-row"), std::vector<std::string>{});
  expectReadable("trial row");
  // The gear is a control of its own; no other name says it again.
  const std::string gear = tr("server_settings");
  int gears = 0;
  // A std::function, because the lambda calls itself for the children.
  std::function<void(const SemanticsNode&)> walk = [&](const SemanticsNode& n) {
    // A pressable node named exactly like the gear is counted. Any other node whose label merely
    // contains that text fails, as a row reading the gear's name along with its own would.
    if (n.data.onPress && n.data.label == gear)
      ++gears;
    else
      EXPECT_EQ(n.data.label.find(gear), std::string::npos) << n.data.label;
    for (const auto& c : n.children) walk(c);
  };
  walk(collectSemantics(host->view()));
  EXPECT_EQ(gears, 1);
  ASSERT_TRUE(driver->tap("location-tile-trailing"));
  // Waits for the settings route to be on top and its animation to be over, so the test does not
  // end halfway through the opening.
  EXPECT_TRUE(settleUntil([] {
    NavigatorState* nav = rootNavigator();
    Route* top = nav ? nav->current() : nullptr;
    return top && top->name() == kNopayServerSettingsRoute && !top->animation().isAnimating();
  }));
}

TEST_F(NopayHomeScreens, TheTrialCardSaysKeepOnceAndKeepsItsButton) {
  showHome();
  NopayHomeView v = nopayTrialView(NopayHomeStage::running);
  v.remainingSeconds = 90;  // the last minutes: the detail speaks of keeping too
  at(v);
  ASSERT_TRUE(settleOn("nopay-trial-card"));
  const std::string keep = npTr("cta_keep");
  int buttons = 0;
  std::function<void(const SemanticsNode&)> walk = [&](const SemanticsNode& n) {
    size_t times = 0;
    // Counts the phrase within one label, moving on by its length after each hit. If the phrase
    // were "Keep", a label "Keep it? Keep" would count 2 and fail.
    for (size_t at = n.data.label.find(keep); at != std::string::npos;
         at = n.data.label.find(keep, at + keep.size()))
      ++times;
    EXPECT_LE(times, 1u) << n.data.label;
    if (n.data.onPress && n.data.label == keep) ++buttons;
    for (const auto& c : n.children) walk(c);
  };
  walk(collectSemantics(host->view()));
  EXPECT_EQ(buttons, 1);
}

TEST_F(NopayHomeScreens, SavesTheSignedInRows) {
  signIn();
  homeSeams().performActiveServicesRead.replace(nopayNoServicesRead);
  showHome();
  // The view has to say that someone is signed in, besides the token: it is a field of its own and
  // false by default.
  at(nopayTrialView(NopayHomeStage::running, true));
  EXPECT_NE(driver->find("nopay-signed-in-heading"), nullptr) << driver->textUnder();
  EXPECT_NE(driver->find("nopay-trial-row"), nullptr);
  // The trial's rows lead the sheet; adding a server and reloading the list stay under them.
  EXPECT_NE(driver->find("home-add-server"), nullptr) << driver->textUnder();
  EXPECT_NE(driver->find("home-reload"), nullptr);
  shoot("home_nopay_signed_in.png", kNopaySheet, 2);
}

TEST_F(NopayHomeScreens, SavesTheStartRowsAndCardsOfFlowsBAndC) {
  showHome();
  struct Shot {
    NopayFlow flow;
    NopayHomeStage stage;
    const char* expect;
    const char* file;
  };
  // Each row holds the flow, the stage, the key that must be found and the picture's name. The
  // offers show the start row, while C's return window shows the card.
  const Shot guestShots[] = {
      {NopayFlow::b, NopayHomeStage::offer, "nopay-start-row", "home_nopay_b_offer.png"},
      {NopayFlow::c, NopayHomeStage::offer, "nopay-start-row", "home_nopay_c_offer.png"},
      {NopayFlow::c, NopayHomeStage::returnWindow, "nopay-trial-card", "home_nopay_c_return.png"},
  };
  for (const Shot& s : guestShots) {
    SCOPED_TRACE(s.file);
    at(nopayBcView(s.flow, s.stage));
    EXPECT_NE(driver->find(s.expect), nullptr) << driver->textUnder();
    shoot(s.file, kNopaySheet, 2);
  }
}

TEST_F(NopayHomeScreens, SavesTheOfferCardsOfFlowsBAndCSignedIn) {
  signIn();
  homeSeams().performActiveServicesRead.replace(nopayNoServicesRead);
  showHome();
  // std::pair deduces const char* for the names, so both pairs have one type and can stand in the
  // same list. A signed-in account gets the offer as a card, where a guest gets a row.
  for (const auto& [flow, file] : {std::pair{NopayFlow::b, "home_nopay_b_offer_card.png"},
                                   std::pair{NopayFlow::c, "home_nopay_c_offer_card.png"}}) {
    SCOPED_TRACE(file);
    at(nopayBcView(flow, NopayHomeStage::offer, true));
    EXPECT_NE(driver->find("nopay-trial-card"), nullptr) << driver->textUnder();
    shoot(file, kNopaySheet, 2);
  }
}

}  // namespace
}  // namespace quelvo

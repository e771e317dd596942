// Saves nopay_flow_c_sim_drive.png and nopay_flow_c_sim_gate.png in the build folder: flow C
// against a spawned quelvo-sim on flow C with a 10-second stage 1, in a real window. The trial is
// built as the program builds it, over the simulator's trial routes and daemon; the flow pushes
// the real test-drive and gate pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_c/nopay_c_checks_page.h"
#include "features/nopay/flow_c/nopay_c_gate_page.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/screens/nopay_flow_c.h"
#include "features/nopay/screens/nopay_picking_page.h"
#include "localization/translations.h"
#include "pages/home/home_hooks.h"
#include "support/nopay/nopay_test_runtime.h"
#include "support/screen_shots.h"
#include "support/simulator_process.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// The simulator reads its trial options from the environment it is started with.
struct SimFlowC {
  // setenv's last argument of 1 overwrites values already in the environment, so the flow and the
  // 10 seconds hold whatever the shell had set.
  SimFlowC() {
    setenv("QUELVO_SIM_NOPAY_FLOW", "C", 1);
    setenv("QUELVO_SIM_NOPAY_STAGE1_S", "10", 1);
  }
  // Runs after the simulator member is destroyed, since members go in reverse order. The variables
  // are removed so that processes started later do not inherit them.
  ~SimFlowC() {
    unsetenv("QUELVO_SIM_NOPAY_FLOW");
    unsetenv("QUELVO_SIM_NOPAY_STAGE1_S");
  }
};

class NopayFlowCSimulator : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Prefs::resetForTest();
    // Set before the trial is built, so that the program's side looks for the daemon at the
    // simulator's socket and not at the usual one.
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    installNopayPickingPages(pages());
    ScreenTest::SetUp();
    // Everything below needs a running window. TearDown makes the same check before it goes back
    // through the pages.
    if (!host) return;
    Task<std::shared_ptr<NopayTrial>> building = nopayBuildTrial(setup());
    // Building the trial is asynchronous and moves on only while the main loop runs. A failed
    // assertion leaves SetUp at once, with engine and flow still null.
    ASSERT_TRUE(runMainLoopUntil([&] { return building.done(); }));
    trial = building.get();
    engine = nopayLiveEngineOf(trial);
    NopayHomeCallbacks callbacks;
    // Sign-in is answered with a task that is already finished, so the flow never waits for a real
    // sign-in page.
    callbacks.openAuth = [](bool) { return readyTask(); };
    flow = std::make_shared<NopayFlowC>(*engine, callbacks);
  }
  void TearDown() override {
    // Pages are closed first, while the engine and the flow they were opened with still exist. The
    // resets below then go from user to used: flow, engine, trial.
    if (host) backToFirst();
    ScreenTest::TearDown();
    flow.reset();
    engine.reset();
    trial.reset();
    unsetenv(kDaemonSocketEnv);
  }
  Widget around(Widget navigator) override { return SnackBarHost(std::move(navigator), true); }

  NopayTrialSetup setup() {
    NopayTrialSetup s;
    s.language = "en";
    NopayClientInfo info;
    info.version = "1.4.0+212";
    info.install = "deb";
    info.lang = "en";
    info.osVersion = "Debian GNU/Linux 12";
    info.storeHeaders = [] { return readyTask(std::map<std::string, std::string>()); };
    s.info = info;
    s.installBoot = false;
    // The store sits on a memory map, so the trial starts with no saved state and leaves nothing
    // on disk.
    s.store = std::make_shared<NopayTrialStore>(std::make_shared<NopayMemoryKv>());
    s.doors = std::make_shared<NopayDoorList>();
    NopayEndpoints endpoints;
    endpoints.primary = sim.desktopBase();
    s.endpoints = endpoints;
    s.installKey =
        std::make_shared<NopayInstallKey>([] { return readyTask(std::string("device-sim-1")); });
    s.offerCache = std::make_shared<NopayOfferCache>();
    // An empty token makes the trial run as a signed-out guest.
    s.accessToken = [] { return std::optional<std::string>(); };
    s.head = std::make_shared<NopayScriptedHead>();
    s.interfaces = [] { return std::vector<NetworkInterface>(); };
    s.machineId = [] { return std::optional<std::string>("machine-digest-sim"); };
    s.doorRecord = "_doors.test";
    // The resolver lives on the same simulator base as the primary endpoint, so both lookups and
    // API calls end up in the spawned process.
    s.resolvers = {sim.desktopBase() + "/dns-query"};
    s.allowLocalTargets = true;
    s.accountKey = [] { return std::string(); };
    return s;
  }
  // Names run from the bottom of the stack to the top, so the last one is the page on view.
  // Without a navigator the list is empty.
  std::vector<std::string> routes() const {
    std::vector<std::string> out;
    if (NavigatorState* nav = rootNavigator())
      for (const auto& r : nav->routes()) out.push_back(r->name());
    return out;
  }
  bool routeShown(const std::string& name) {
    return settleUntil([&] {
      const auto now = routes();
      // The empty check comes first because back() on an empty vector is undefined.
      return !now.empty() && now.back() == name;
    });
  }

  // Must stay above sim: the variables have to be set before the simulator process is started, and
  // members are built in this order.
  SimFlowC simFlow;
  SimulatorProcess sim;
  std::shared_ptr<NopayTrial> trial;
  std::shared_ptr<NopayLiveEngine> engine;
  std::shared_ptr<NopayFlowC> flow;
};

TEST_F(NopayFlowCSimulator, TheStartReachesTheTestDriveAndTheEndOfStageOneShowsTheGate) {
  // The context gets a function and not the page itself, so the page is read at the moment the
  // flow asks for it.
  const NopayFlowContext ctx([this] { return page; });
  // As the home hooks do on attach: the first refresh restores the trial and loads the offer.
  Task<void> refreshing = engine->refresh(false);
  ASSERT_TRUE(runMainLoopUntil([&] { return refreshing.done(); }, 20s));
  // The stage is waited for on its own, because the end of the refresh task does not by itself
  // show that the offer is in the view.
  ASSERT_TRUE(runMainLoopUntil([&] { return engine->view().stage == NopayHomeStage::offer; }, 20s))
      << toString(engine->view().stage);
  // The start is left running on its own; the test follows it by the route it pushes and does not
  // wait for its end.
  spawn(flow->startTapped(ctx), "sim start");
  ASSERT_TRUE(routeShown(kNopayTestDrivePageRoute)) << ::testing::PrintToString(routes());
  EXPECT_EQ(engine->view().stage, NopayHomeStage::running);
  ASSERT_TRUE(engine->view().bc);
  EXPECT_EQ(engine->view().bc->step, 1);
  ASSERT_TRUE(settleUntil([&] { return driver->shows(npBcTr("c3_header")); }));
  shoot("nopay_flow_c_sim_drive.png", 0x0B1220, 4);

  // Stage 1 lasts 10 seconds of real time here, so the limit of 60 seconds leaves ample room on a
  // slow machine.
  ASSERT_TRUE(runMainLoopUntil([&] { return engine->view().end.has_value(); }, 60s));
  // Taken as a copy, so the value stays the same if the engine publishes a new view while the gate
  // is open.
  const NopayEndInfo end = *engine->view().end;
  EXPECT_EQ(end.reason, "expired");
  EXPECT_TRUE(engine->view().bonusAvailable);
  Task<void> ending = flow->showEnd(ctx, end);
  ASSERT_TRUE(settleOn(kNopayGatePageKey));
  // The exact stack shows that the test-drive page is gone and the gate lies directly on the first
  // page.
  EXPECT_EQ(routes(), (std::vector<std::string>{"/", kNopayGateRoute}));
  EXPECT_GT(shoot("nopay_flow_c_sim_gate.png", 0x0B1220, 4), 0.3) << "the gate's background";
  ASSERT_TRUE(driver->tap("nopay-gate-later"));
  // showEnd finishes after the gate has been answered, so waiting for it proves that the choice
  // reached the flow.
  ASSERT_TRUE(settleUntil([&] { return ending.done(); }));
}

}  // namespace
}  // namespace quelvo::testing

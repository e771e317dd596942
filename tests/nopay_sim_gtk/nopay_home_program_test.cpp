// The real program against quelvo-sim, driven as a screen reader would (AT-SPI over the test's
// private bus): a guest's home offers the trial's start row, its tap opens the picking page, the
// running trial's card counts down, and the ring's stop leaves the tunnel-off card. Saves
// nopay_sim_offer.png, nopay_sim_picking.png, nopay_sim_running.png and nopay_sim_vpn_off.png;
// with the simulator's trial in flow B or C, the start row of that flow (nopay_sim_b_offer.png,
// nopay_sim_c_offer.png); in flow B, the quiz in place of the picking page (nopay_sim_b_quiz.png,
// nopay_sim_b_running.png).
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/screens/nopay_flow.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "support/program_session.h"
#include "support/simulator_process.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// The card's title with its time cut off: "Free test: " of "Free test: {time} left".
std::string beforeTime(const std::string& key) {
  const std::string marked = npTr(key, {{"time", "\x01"}});
  return marked.substr(0, marked.find('\x01'));
}

class NopayHomeProgram : public testing::ProgramSession {
 protected:
  void SetUp() override {
    if (!startBus()) return;
    // Each offered server greets after a while, so the search stays on screen to be seen.
    g_setenv("QUELVO_SIM_NOPAY_BANNER_DELAY_MS", "1500", TRUE);
    sim_ = std::make_unique<testing::SimulatorProcess>();
    g_unsetenv("QUELVO_SIM_NOPAY_BANNER_DELAY_MS");
    // The trial's checks and banner probes reach the simulator's own listeners on loopback.
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET",
                         "QUELVO_EXTRA_ROOTS_FILE", "QUELVO_NOPAY_ALLOW_LOCAL_TARGETS",
                         "QUELVO_NOPAY_CHECKS_ORIGIN"});
  }
  static std::function<bool(const std::string&)> startsWith(const std::string& head) {
    return [head](const std::string& n) { return n.rfind(head, 0) == 0; };
  }
  std::unique_ptr<testing::SimulatorProcess> sim_;
};

TEST_F(NopayHomeProgram, AGuestStartsTheTrialFromTheStartRowAndStopsItFromTheRing) {
  const std::string start = npTr("start_button");
  ASSERT_TRUE(waitFor(named(start), 40s)) << lastTree_;
  shoot("nopay_sim_offer.png");

  // The start row opens the picking page, which then gives way to the running card.
  ASSERT_TRUE(pressUntil(start, [](const std::string& n) {
    return n == kNopayPickingRoute || n == npTr("pick_stop");
  })) << lastTree_;
  shoot("nopay_sim_picking.png");
  const std::string running = beforeTime("card_free_left");
  const auto first = waitFor(startsWith(running), 60s);
  ASSERT_TRUE(first) << lastTree_ << desktopLog().substr(0, 3000);
  // The card counts down: a later title names less time.
  const auto later =
      waitFor([&](const std::string& n) { return startsWith(running)(n) && n != *first; }, 10s);
  ASSERT_TRUE(later) << lastTree_;
  EXPECT_LT(*later, *first);
  shoot("nopay_sim_running.png");

  // The ring asks first; its stop turns the tunnel off and the card names the time still left.
  names(tr("tv_disconnect"));
  const std::string stop = npTr("stop_vpn_action");
  const auto stopButton = waitFor(
      [&](const std::string& n) { return n.rfind(stop, 0) == 0 && n != npTr("stop_vpn_title"); });
  ASSERT_TRUE(stopButton) << lastTree_;
  ASSERT_TRUE(pressUntil(*stopButton, startsWith(beforeTime("vpn_off_title")))) << lastTree_;
  shoot("nopay_sim_vpn_off.png");
  EXPECT_TRUE(app_->running());
}

// Flow B: the start row opens the quiz while the servers are searched; skipping it lets the pick
// go on, and the running trial's card counts down.
class NopayHomeProgramB : public NopayHomeProgram {
 protected:
  void SetUp() override {
    g_setenv("QUELVO_SIM_NOPAY_FLOW", "B", TRUE);
    NopayHomeProgram::SetUp();
    g_unsetenv("QUELVO_SIM_NOPAY_FLOW");
  }
};

TEST_F(NopayHomeProgramB, TheStartRowOpensTheQuizAndItsSkipLeadsToTheRunningCard) {
  const std::string start = npBcTr("b_start_title");
  ASSERT_TRUE(waitFor(named(start), 40s)) << lastTree_;
  ASSERT_TRUE(pressUntil(start, named(npBcTr("q1_title")))) << lastTree_;
  shoot("nopay_sim_b_quiz.png");
  // No picking page in flow B: the quiz stands in for it.
  EXPECT_FALSE(waitFor(named(kNopayPickingRoute), 1s));
  ASSERT_TRUE(pressUntil(npBcTr("quiz_skip_auto"), startsWith(beforeTime("card_free_left"))))
      << lastTree_ << desktopLog().substr(0, 3000);
  shoot("nopay_sim_b_running.png");
  EXPECT_TRUE(app_->running());
}

// The simulator's trial in flow B or C: the guest's start row carries that flow's own title.
class NopayHomeProgramFlow : public NopayHomeProgram,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    g_setenv("QUELVO_SIM_NOPAY_FLOW", GetParam(), TRUE);
    NopayHomeProgram::SetUp();
    g_unsetenv("QUELVO_SIM_NOPAY_FLOW");
  }
};

TEST_P(NopayHomeProgramFlow, TheGuestsStartRowNamesTheFlow) {
  const std::string flow = GetParam();
  const std::string title = npBcTr(flow == "B" ? "b_start_title" : "c_start_title");
  ASSERT_TRUE(waitFor(named(title), 40s)) << lastTree_;
  shoot(flow == "B" ? "nopay_sim_b_offer.png" : "nopay_sim_c_offer.png");
  EXPECT_TRUE(app_->running());
}

INSTANTIATE_TEST_SUITE_P(BAndC, NopayHomeProgramFlow, ::testing::Values("B", "C"));

}  // namespace
}  // namespace quelvo

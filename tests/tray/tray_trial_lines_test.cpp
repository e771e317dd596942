// The trial's lines in the tray: the main entry turns a trial off whoever is signed in, and its
// click reaches the trial's own stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/nopay/native/nopay_native.h"
#include "services/tray/trial_tray_provider.h"
#include "tray_fixture.h"

namespace quelvo::testing_support {
namespace {

// The entry right before "choose".
const TrayMenuItem& mainItem(const std::vector<TrayMenuItem>& items) {
  // Starts at 1 so that items[i - 1] exists. Without a "choose" entry after the first place the
  // first entry is returned, so the list must not be empty.
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i].key == "choose") return items[i - 1];
  }
  return items.front();
}

TEST(TrayTrialMenuTest, ATrialsTurnOffTakesTheMainEntryWhateverTheSignInAndPoll) {
  struct Case {
    bool signedIn;
    std::string state;
    bool trialTurnOff;
    std::string key;
    std::string label;
    bool enabled;
  };
  // The first three rows vary sign-in and state under a trial and expect the same turn-off entry.
  // The last three drop the trial and show the ordinary choice: a guest gets the login entry, a
  // signed-in user connect or disconnect according to the state.
  const std::vector<Case> cases{
      {false, "disconnected", true, "vpn_disconnect", "tray_disconnect", true},
      {true, "disconnected", true, "vpn_disconnect", "tray_disconnect", true},
      {true, "unknown", true, "vpn_disconnect", "tray_disconnect", true},
      {false, "disconnected", false, "vpn", "tray_login", true},
      {true, "disconnected", false, "vpn_connect", "tray_connect", true},
      {true, "connected", false, "vpn_disconnect", "tray_disconnect", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state + (c.signedIn ? " signed in" : " guest") +
                 (c.trialTurnOff ? " trial" : ""));
    TrayMenuInputs in;
    in.state = c.state;
    in.signedIn = c.signedIn;
    in.mainActionEnabled = true;
    in.handlerBound = true;
    in.trialTurnOff = c.trialTurnOff;
    const std::vector<TrayMenuItem> items = trayMenuItems(in);
    const TrayMenuItem& main = mainItem(items);
    EXPECT_EQ(main.key, c.key);
    EXPECT_EQ(main.label, tr(c.label));
    EXPECT_EQ(main.enabled, c.enabled);
  }
  TrayMenuInputs in;
  // The two inputs differ only in trialTurnOff, so the key must include that flag; otherwise menus
  // with different main entries would compare as equal.
  const std::string without = trayMenuKey(in);
  in.trialTurnOff = true;
  EXPECT_NE(trayMenuKey(in), without);
}

class TrayTrialLinesTest : public TrayBusTest {
 protected:
  void TearDown() override {
    // The installed provider refers to locals of the test body that no longer exist here, so it is
    // removed before the base tears down the tray.
    TrialTrayProvider::resetForTest();
    TrayBusTest::TearDown();
  }
};

// The pointer leads into tray.menu and is good only until the menu is next replaced; look the item
// up again after a change.
const TrayMenuItem* item(const fake::FakeTray& tray, const std::string& key) {
  for (const auto& i : tray.menu) {
    if (i.key == key) return &i;
  }
  return nullptr;
}

TEST_F(TrayTrialLinesTest, AGuestsRunningTrialShowsItsLinesAndTheClickStopsItsTunnel) {
  startDesktop();
  daemon->setTunnel("disconnected");
  bool running = true;
  // The provider captures running by reference and builds its lines anew on each call, so flipping
  // the flag later changes what the tray is told.
  TrialTrayProvider::install([&]() -> std::optional<TrialTrayLines> {
    TrialTrayLines lines;
    lines.place = "Germany \u00b7 Frankfurt";
    lines.protocol = "QuelvoVPN KESTRIX";
    if (running) {
      lines.status = "8 min left";
      // Captures nothing, so the coroutine does not depend on the provider's locals, which are
      // gone when the click runs it.
      lines.turnOff = []() -> Task<void> {
        Task<NopayJson> stopping = nopayDaemonCall()("trial_stop", std::nullopt, std::nullopt);
        co_await stopping;
      };
    }
    return lines;
  });
  auto& tray = makeTray();
  await(tray.initialize({}));
  std::vector<std::string> handled;
  // Records each key that reaches the ordinary handler. It has to stay empty, since the trial's
  // click goes to turnOff and arrives at the daemon as one trial_stop request.
  tray.bind(
      [&](std::string key) -> Task<void> {
        handled.push_back(key);
        co_return;
      },
      [] { return static_cast<void*>(nullptr); });
  runMainLoopUntil([&] { return item(*platform.tray, "vpn_disconnect") != nullptr; });
  const TrayMenuItem* off = item(*platform.tray, "vpn_disconnect");
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->enabled);
  EXPECT_EQ(off->label, tr("tray_disconnect"));
  EXPECT_EQ(item(*platform.tray, "vpn"), nullptr);
  EXPECT_EQ(platform.tray->menu[1].label, "8 min left");
  EXPECT_EQ(platform.tray->menu[2].label, "Germany \u00b7 Frankfurt");
  EXPECT_EQ(platform.tray->menu[3].label, "QuelvoVPN KESTRIX");

  await(tray.dispatch("vpn_disconnect"));
  EXPECT_EQ(daemon->requests("trial_stop").size(), 1u);
  EXPECT_TRUE(handled.empty());

  // Off: the guest's own entry is back and the menu is sent again.
  running = false;
  // Changing the local flag notifies nobody, so the tray has to be told to ask the provider again.
  tray.relabel();
  runMainLoopUntil([&] { return item(*platform.tray, "vpn") != nullptr; });
  EXPECT_EQ(item(*platform.tray, "vpn_disconnect"), nullptr);
}

}  // namespace
}  // namespace quelvo::testing_support

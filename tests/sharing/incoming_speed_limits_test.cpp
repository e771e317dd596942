// The cache of the limits owners put on this account: when it loads, what it keeps, and what the
// home line and a guest service's server settings read from it.
#include "services/incoming_speed_limits.h"

#include <gtest/gtest.h>

#include "pages/settings/server_settings_panels.h"
#include "pages/settings/server_settings_seams.h"
#include "pages/sharing/sharing_wiring.h"
#include "services/startup/startup_seams.h"
#include "session/session_harness.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/speed_limit/speed_limit_texts.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Checks the cache that gives the limit for a share and a service, from its request to the places
// that show it. The fixture signs in, switches the feature on and serves one fixed list of shares.
// Most checks call refresh and then read the limits or count the requests. Time moves only when a
// test advances the clock, so freshness is tested without waiting. The last test goes through the
// seams of the home line and the server settings instead of refreshing the cache directly.
json guestShares() {
  // Share 41 has a general limit and a different one for g-1. Share 42 has no limit and 43 an
  // empty list, so the load drops both.
  return {
      {"shares",
       {{{"id", 41},
         {"speed_limit", {{"download_kbps", 5000}}},
         {"speed_limits",
          {{{"service_id", "g-1"},
            {"speed_limit", {{"download_kbps", 2500}, {"upload_kbps", 1000}}}}}}},
        {{"id", 42}, {"scope", "account"}},
        {{"id", 43}, {"speed_limits", json::array()}},
        // No id reads as 0: kept with its limit, never looked up.
        {{"speed_limits", {{{"service_id", "g-1"}, {"speed_limit", {{"download_kbps", 700}}}}}}}}}};
}

class IncomingSpeedLimitsTest : public SessionTest {
 protected:
  IncomingSpeedLimitsTest() {
    // The cache outlives a single test, so it is emptied before and after each one.
    IncomingSpeedLimits::resetForTest();
    signIn(token("acc-1", "s1"), "refresh-1");
    backend->on("GET", "/shares/incoming", FakeResponse::success(guestShares()));
  }
  ~IncomingSpeedLimitsTest() override { IncomingSpeedLimits::resetForTest(); }
  size_t loads() { return backend->requests("/shares/incoming").size(); }

  TestModeSwitch::Force on{IncomingSpeedLimits::enabled, true};
};

TEST_F(IncomingSpeedLimitsTest, OneLoadServesSimultaneousRefreshesAndKeepsOnlyLimitedShares) {
  Task<void> first = IncomingSpeedLimits::refresh();
  // Starts before the first refresh is awaited, so it has to join the running load instead of
  // sending a second request.
  Task<void> second = IncomingSpeedLimits::refresh();
  await(first);
  await(second);
  EXPECT_EQ(loads(), 1u);
  const auto& shares = *IncomingSpeedLimits::limits().value();
  // The two that remain are 41 and the one without an id, held as 0.
  EXPECT_EQ(shares.size(), 2u);
  ASSERT_TRUE(shares.contains(0));
  // The service's own 2500 and 1000 win over the share's 5000. A service that is not listed gets
  // nothing, not even the 5000.
  EXPECT_EQ(IncomingSpeedLimits::of(41, "g-1"), (SpeedLimitValue{2500, 1000}));
  EXPECT_FALSE(IncomingSpeedLimits::of(41, "other"));
  EXPECT_FALSE(IncomingSpeedLimits::of(42, "g-1"));
  EXPECT_FALSE(IncomingSpeedLimits::of(0, "g-1")) << "share 0 is held but not a share";
}

TEST_F(IncomingSpeedLimitsTest, ALoadIsFreshFor300Seconds) {
  await(IncomingSpeedLimits::refresh());
  clock.advance(299s);
  await(IncomingSpeedLimits::refresh());
  EXPECT_EQ(loads(), 1u);
  // At exactly 300 seconds the load is stale, so the limit itself is no longer fresh.
  clock.advance(1s);
  await(IncomingSpeedLimits::refresh());
  EXPECT_EQ(loads(), 2u);
}

TEST_F(IncomingSpeedLimitsTest, NothingLoadsWhileOffOrSignedOut) {
  {
    // The switch is off only inside this block. After it the fixture's setting holds again, so the
    // second refresh tests the missing sign-in alone.
    TestModeSwitch::Force off{IncomingSpeedLimits::enabled, false};
    await(IncomingSpeedLimits::refresh());
  }
  MyAPI::_setAccessToken(std::nullopt);
  await(IncomingSpeedLimits::refresh());
  EXPECT_EQ(loads(), 0u);
}

TEST_F(IncomingSpeedLimitsTest, AnAccountSwitchDuringTheLoadStoresNothing) {
  backend->on("GET", "/shares/incoming",
              FakeResponse::success(guestShares()).after(std::chrono::milliseconds(150)));
  Task<void> loading = IncomingSpeedLimits::refresh();
  // The request must have arrived before the revision is raised, so that the switch falls inside
  // the load. The 150 ms delay keeps the answer back until then.
  ASSERT_TRUE(waitFor([&] { return loads() == 1; }));
  MyAPI::_raiseAccountRevision();
  await(loading);
  // The answer itself was good; it is dropped because it belongs to the earlier account revision.
  EXPECT_TRUE(IncomingSpeedLimits::limits().value()->empty());
  EXPECT_FALSE(IncomingSpeedLimits::of(41, "g-1"));
}

TEST_F(IncomingSpeedLimitsTest, TheHomeLineAndTheGuestServerSettingsShowTheOwnersCap) {
  StartupSeams::resetForTest();
  ServerSettingsSeams::resetForTest();
  ServerSettingsPanelSeams::resetForTest();
  // Connects the seams to the cache, after the resets so that nothing set earlier remains in them.
  installSharingNeighbours();
  int redraws = 0;
  const Subscription watching =
      sharedSpeedLimitSeams().changed.addListener([&redraws] { ++redraws; });
  EXPECT_FALSE(sharedSpeedLimitSeams().of(41, "g-1"));

  sharedSpeedLimitSeams().refresh();
  // The refresh is started without a task to await, so the change notice shows that the load has
  // arrived.
  ASSERT_TRUE(waitFor([&] { return redraws > 0; }));
  // The home seam gives ready text and the settings seam the raw value, both from the same entry.
  EXPECT_EQ(sharedSpeedLimitSeams().of(41, "g-1"), speedLimitValueText(2500, 1000));
  EXPECT_EQ(serverSettingsPanelSeams().incomingSpeedLimit(41, "g-1"),
            (SpeedLimitValue{2500, 1000}));
  // The server settings ask again when they open; the load is still fresh.
  serverSettingsSeams().refreshIncomingSpeedLimits();
  // Lets the work started by the second refresh run out, so that another request would show in the
  // count.
  clock.runUntilIdle();
  EXPECT_EQ(loads(), 1u);
  StartupSeams::resetForTest();
  ServerSettingsSeams::resetForTest();
  ServerSettingsPanelSeams::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing

// The change of IP address and of location on the server settings page: the gate, the countdown
// on the fake clock, the open cooldown, a refusal, the success that closes the page, the start
// from the queued change-IP action and the split exit panel's steps.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/server_change_ip.h"
#include "profiles/profile_fixtures.h"
#include "server_settings_ops/ops_fixture.h"
#include "services/server_config_timer.h"
#include "widgets/dialogs/app_confirm_dialog.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kChangeIpPagePath = "/services/{id}/change-ip";

// Sets the WireGuard configuration before running fill, so a test can still override it. Without a
// configured protocol the change-IP button would be missing, as the gate test shows.
ActiveServicePtr ready(std::string id, std::function<void(ActiveServiceFields&)> fill = {}) {
  return serverService(std::move(id), [&](ActiveServiceFields& f) {
    f.configBase64 = b64(wireGuardProfile());
    if (fill) fill(f);
  });
}

class ChangeIpPageTest : public OpsTest {
 protected:
  // Safe to call repeatedly within a test: the earlier page is popped and settled first, so keys
  // are not found on two settings pages. fromAction opens the page as the queued change-IP action
  // does.
  void open(ActiveServicePtr service, bool fromAction = false) {
    navigatorOf(*home)->popUntilFirst();  // one settings page at a time
    settle();
    openWith({.service = std::move(service), .openChangeIpOnStart = fromAction});
  }
  // Taps the button, confirms, and waits for the answer to be shown.
  void changeIp(const std::function<bool()>& answered) {
    tester.tap(Key("change-ip-button"));
    settle();
    tester.tap(Key("change-ip-confirm"));
    // A failed ASSERT leaves this helper, not the calling test, whose next lines still run.
    ASSERT_TRUE(until(answered));
  }
  // Gives "" when no cooldown is shown, so a comparison fails with a readable difference instead
  // of looking up text that is not there.
  std::string cooldown() { return shows("change-ip-cooldown") ? textOf("change-ip-cooldown") : ""; }
  // Builds the expected text through the translation, so the tests pin the time format and not the
  // sentence around it.
  std::string countdown(const char* time) {
    return tr("change_ip_cooldown_countdown", {{"time", time}});
  }
};

// Needs no page: both gates are plain functions of the service's fields.
TEST(ChangeIpGate, WhoMayChangeTheLocationAndTheAddress) {
  struct Case {
    const char* name;
    std::function<void(ActiveServiceFields&)> fill;
    bool location, ip;
  };
  const std::string config = b64(wireGuardProfile());
  // The two answers differ for shared services alone, which may move but not change their address.
  // The free, trial and guest cases keep a valid configuration, so their refusal comes from the
  // tier, billing mode or access and not from a missing protocol.
  const Case cases[] = {
      {"own and configured", [&](auto& f) { f.configBase64 = config; }, true, true},
      {"shared",
       [&](auto& f) {
         f.configBase64 = config;
         f.vpnTier = "shared";
       },
       true, false},
      {"free",
       [&](auto& f) {
         f.configBase64 = config;
         f.serviceTier = ConsumerVpnTier::free;
         f.vpnTier = "free";
       },
       false, false},
      {"trial",
       [&](auto& f) {
         f.configBase64 = config;
         f.billingMode = "guest_test";
       },
       false, false},
      {"guest",
       [&](auto& f) {
         f.configBase64 = config;
         f.access = "guest";
       },
       false, false},
      {"no configured protocol", [](auto&) {}, false, false},
      {"shared without protocol or provisioning", [](auto& f) { f.vpnTier = "shared"; }, true,
       false},
      {"shared without protocol, provisioning",
       [](auto& f) {
         f.vpnTier = "shared";
         // Takes the move away again: the case above, equal but for this field, allows it.
         f.provisioning = ServiceProvisioning{};
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ActiveServicePtr s = serverService("7", c.fill);
    EXPECT_EQ(canChangeServiceLocation(*s), c.location);
    EXPECT_EQ(canChangeServiceIp(*s), c.ip);
  }
}

TEST_F(ChangeIpPageTest, ASharedServiceWithoutProtocolsOffersOnlyTheMove) {
  open(serverService("7", [](auto& f) { f.vpnTier = "shared"; }));
  EXPECT_TRUE(shows("change-location-button"));
  EXPECT_FALSE(shows("change-ip-button"));
  // Neither shared nor configured, so neither button has a reason to appear.
  open(serverService("8"));
  EXPECT_FALSE(shows("change-location-button"));
  EXPECT_FALSE(shows("change-ip-button"));
}

TEST_F(ChangeIpPageTest, ATooSoonRefusalCountsDownAndEnablesTheButtonAgain) {
  // 62 seconds read as 01:02. After 1 second 01:01 is shown, after 60 more 00:01, and one second
  // later the line is gone and the button works again.
  backend->on("POST", kChangeIpPagePath,
              FakeResponse::json(429, {{"status", "error"},
                                       {"error_code", "change_ip_too_soon"},
                                       {"retry_after_seconds", 62}}));
  open(ready("7"));
  changeIp([&] { return shows("change-ip-cooldown"); });
  EXPECT_EQ(cooldown(), countdown("01:02"));
  EXPECT_FALSE(buttonEnabled("change-ip-button"));
  // A cooldown has its own line and must not appear as an operation error too.
  EXPECT_FALSE(shows("server-settings-operation-error"));
  clock.advance(1s);
  // Moving the fake clock does not redraw by itself; the pump lets the page show the new time.
  tester.pump();
  EXPECT_EQ(cooldown(), countdown("01:01"));
  clock.advance(60s);
  tester.pump();
  EXPECT_EQ(cooldown(), countdown("00:01"));
  EXPECT_FALSE(buttonEnabled("change-ip-button"));
  clock.advance(1s);
  tester.pump();
  EXPECT_FALSE(shows("change-ip-cooldown"));
  EXPECT_TRUE(buttonEnabled("change-ip-button"));
  // Neither the refusal nor the end of the countdown may close the page.
  EXPECT_FALSE(pageResult.done());
}

// Counted down second by second, an hour-long wait would take the page through thousands of
// frames; its first two seconds show the hours.
TEST_F(ChangeIpPageTest, AnHourLongCooldownShowsItsHours) {
  // 3700 seconds are 1 hour (3600), 1 minute (60) and 40 seconds, shown as 1:01:40: the hour is
  // not padded, the minutes are.
  backend->on("POST", kChangeIpPagePath,
              FakeResponse::json(429, {{"status", "error"},
                                       {"error_code", "change_ip_too_soon"},
                                       {"retry_after_seconds", 3700}}));
  open(ready("7"));
  changeIp([&] { return shows("change-ip-cooldown"); });
  EXPECT_EQ(cooldown(), countdown("1:01:40"));
  clock.advance(1s);
  tester.pump();
  EXPECT_EQ(cooldown(), countdown("1:01:39"));
  EXPECT_FALSE(buttonEnabled("change-ip-button"));
}

TEST_F(ChangeIpPageTest, ACooldownWithoutKnownEndLastsAsLongAsThePage) {
  // "0" with no header gives a cooldown without seconds, so the page shows the general text
  // instead of a countdown.
  backend->on("POST", kChangeIpPagePath,
              FakeResponse::json(
                  429, {{"error_code", "change_ip_too_soon"}, {"retry_after_seconds", "0"}}));
  open(ready("7"));
  changeIp([&] { return shows("change-ip-cooldown"); });
  EXPECT_EQ(cooldown(), tr("change_ip_too_soon"));
  // With no known end there is nothing to run out, so even three hours must leave the text and the
  // disabled button as they are.
  clock.advance(std::chrono::hours(3));
  tester.pump();
  EXPECT_EQ(cooldown(), tr("change_ip_too_soon"));
  EXPECT_FALSE(buttonEnabled("change-ip-button"));

  // A page opened again starts without it.
  tester.tap(Key("server-settings-back"));
  settle();
  open(ready("7"));
  EXPECT_FALSE(shows("change-ip-cooldown"));
  EXPECT_TRUE(buttonEnabled("change-ip-button"));
}

TEST_F(ChangeIpPageTest, ARefusalWhileARestartRunsShowsItsTextWithTheButtonEnabled) {
  backend->on("POST", kChangeIpPagePath,
              FakeResponse::refusal(409, "busy", "vpn_restart_in_progress"));
  open(ready("7"));
  changeIp([&] { return shows("server-settings-operation-error"); });
  EXPECT_EQ(textOf("server-settings-operation-error"), tr("restart_vpn_running_other_action"));
  // Unlike a cooldown, this refusal leaves the button usable, so the user can try again once the
  // restart is over.
  EXPECT_TRUE(buttonEnabled("change-ip-button"));
  EXPECT_FALSE(shows("change-ip-cooldown"));
}

TEST_F(ChangeIpPageTest, ASuccessStartsTheClockDropsTheCacheAndClosesWithTrueAfter400ms) {
  // The body is not JSON on purpose: status 200 alone makes the change a success.
  backend->on("POST", kChangeIpPagePath, FakeResponse::text(200, "whatever"));
  open(ready("7"));
  // Read before the tap, because the test waits for the number to rise and not for a fixed value.
  const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
  tester.tap(Key("change-ip-button"));
  settle();
  tester.tap(Key("change-ip-confirm"));
  ASSERT_TRUE(until([&] { return ActiveServicesCacheService::configurationGeneration() > epoch; }));
  EXPECT_TRUE(shows("change-ip-loading"));
  // The start time has to be stored while the page still shows its loading state, before it
  // closes.
  EXPECT_TRUE(await(ServerConfigTimer::getConfigStartTime("7")).has_value());
  // Stops 1 ms short of the 400 ms delay, where the page must still be open; the next millisecond
  // completes it.
  clock.advance(399ms);
  tester.pump();
  EXPECT_FALSE(pageResult.done());
  clock.advance(1ms);
  ASSERT_TRUE(until([&] { return pageResult.done(); }));
  // any_cast throws if the type differs. An address change closes the page with a bool, whereas a
  // move closes it with the string "location_changed".
  EXPECT_EQ(std::any_cast<bool>(pageResult.get()), true);
  EXPECT_EQ(backend->requests("POST", "/services/7/change-ip").size(), 1u);
}

TEST_F(ChangeIpPageTest, ACancelledDialogSendsNothing) {
  open(ready("7"));
  tester.tap(Key("change-ip-button"));
  settle();
  tester.tap(Key(kConfirmDialogCancelKey));
  settle();
  drain();  // a cancelled change must send nothing, however long we wait
  EXPECT_TRUE(backend->requests("POST", "/services/7/change-ip").empty());
  EXPECT_TRUE(shows("change-ip-button"));
}

TEST_F(ChangeIpPageTest, TheQueuedActionAsksAtOnceWithTheBlockedTextsButNotForASharedService) {
  // The second argument brings up the confirmation without a tap, with the blocked title and
  // button texts.
  open(ready("7"), true);
  EXPECT_TRUE(shows("change-ip-confirm"));
  EXPECT_TRUE(tester.exists(byText(tr("change_ip_blocked_title"))));
  EXPECT_TRUE(tester.exists(byText(tr("change_ip_blocked_button"))));
  tester.tap(Key(kConfirmDialogCancelKey));
  settle();

  // ready() gives this service a configuration, so it is the shared tier that keeps the dialog
  // away.
  open(ready("8", [](auto& f) { f.vpnTier = "shared"; }), true);
  EXPECT_FALSE(shows("change-ip-confirm"));
}

TEST_F(ChangeIpPageTest, TheMoveClosesThePageOnlyWhenTheLocationPageSaysTrue) {
  open(ready("7"));
  tester.tap(Key("change-location-button"));
  settle();
  // ops holds the arguments and context the location page was opened with. The ASSERT guards the
  // dereference below, and the test later answers for that page by popping its context.
  ASSERT_TRUE(ops.changeLocation);
  EXPECT_EQ(ops.changeLocation->service->id, "7");
  EXPECT_EQ(topRoute(), kChangeLocationPageRoute);
  MyNavigator::pop(*ops.changeLocationContext, false);
  settle();
  drain();  // a declined change must leave the page open, however long we wait
  EXPECT_FALSE(pageResult.done());
  EXPECT_EQ(topRoute(), kServerSettingsPageRoute);

  tester.tap(Key("change-location-button"));
  settle();
  // The same pop with true now closes both pages, and the settings page passes on a string instead
  // of the bool it received.
  MyNavigator::pop(*ops.changeLocationContext, true);
  ASSERT_TRUE(until([&] { return pageResult.done(); }));
  EXPECT_EQ(std::any_cast<std::string>(pageResult.get()), "location_changed");
}

// Adds the split exit status to a configured service, then runs the test's fill last so that it
// can change what was set here.
ActiveServicePtr splitExit(std::string id, std::function<void(ActiveServiceFields&)> fill = {}) {
  return ready(std::move(id), [&](ActiveServiceFields& f) {
    SplitExitStatus status;
    status.entry = "5";
    status.via = "5";
    f.splitExit = status;
    if (fill) fill(f);
  });
}

TEST_F(ChangeIpPageTest, TheSplitExitPanelHasTheStepsTheServiceAllows) {
  open(splitExit("7"));
  EXPECT_TRUE(shows("split-exit-restart"));
  EXPECT_TRUE(shows("split-exit-change-ip"));
  EXPECT_TRUE(shows("split-exit-change-location"));

  // This service is configured as well, so the shared tier alone removes the restart and change-IP
  // steps; the move stays, as in the gate test.
  open(splitExit("8", [](auto& f) { f.vpnTier = "shared"; }));
  EXPECT_FALSE(shows("split-exit-restart"));
  EXPECT_FALSE(shows("split-exit-change-ip"));
  EXPECT_TRUE(shows("split-exit-change-location"));
}

TEST_F(ChangeIpPageTest, DuringTheRestartCooldownTheStepKeepsItsLabelButIsDisabled) {
  // Both replies are refusals with a cooldown, 30 seconds for the restart and 60 for the address,
  // so the test can tell the two waits apart by the step each one disables.
  backend->on("POST", "/services/{id}/restart",
              FakeResponse::json(429, {{"status", "error"},
                                       {"error_code", "vpn_restart_too_soon"},
                                       {"retry_after_seconds", 30}}));
  backend->on(
      "POST", kChangeIpPagePath,
      FakeResponse::json(429, {{"error_code", "change_ip_too_soon"}, {"retry_after_seconds", 60}}));
  open(splitExit("7"));
  tester.tap(Key("split-exit-restart"));
  settle();
  tester.tap(Key("restart-vpn-confirm"));
  ASSERT_TRUE(until([&] { return shows("restart-vpn-status"); }));
  EXPECT_FALSE(tester.isEnabled(Key("split-exit-restart")));
  // The wait is shown in the restart status; the step itself keeps its usual text.
  EXPECT_TRUE(tester.exists(byText(tr("split_exit_step_restart_button"))));

  // The cooldowns are separate: a running restart cooldown must not block the change of address.
  EXPECT_TRUE(tester.isEnabled(Key("split-exit-change-ip")));
  tester.tap(Key("split-exit-change-ip"));
  settle();
  // The panel's step leads to the same confirmation and cooldown keys as the page's own change-IP
  // button, so both entries share one course.
  tester.tap(Key("change-ip-confirm"));
  ASSERT_TRUE(until([&] { return shows("change-ip-cooldown"); }));
  EXPECT_FALSE(tester.isEnabled(Key("split-exit-change-ip")));
}

}  // namespace
}  // namespace quelvo::testing

// What a busy service is doing at a fake moment: lateness, time left, the timing line, titles,
// card keys and episodes.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "operation_fixture.h"
#include "widgets/service_operation/operation_widgets.h"
#include "widgets/vpn_provisioning_notice/vpn_provisioning_notice.h"

namespace quelvo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr Color kBlue = Color::argb(0xFF6F93FF);
constexpr Color kOrange = Color::argb(0xFFFFA25C);

std::optional<VpnActivity> activityOf(const nlohmann::json& service) {
  const ActiveServicePtr s = busyService(service);
  return VpnActivity::of(*s, !s->protocols.empty(), kOperationNow);
}

std::string remainingText(int mins) {
  return trArgs("op_remaining", {formatProvisioningWait(minutes(mins))});
}
std::string lateText(milliseconds elapsed) {
  return trArgs("op_late", {formatProvisioningWait(elapsed)});
}

TEST(VpnActivity, TimingColourAndLatenessMoveWithTheClock) {
  struct Case {
    const char* kind;
    std::optional<milliseconds> ago;
    std::optional<std::string> timing;
    bool late, overdue;
  } cases[] = {
      {"restart", seconds(30), remainingText(2), false, false},
      {"restart", milliseconds(119500), remainingText(1), false, false},
      {"restart", seconds(150), lateText(seconds(150)), true, false},
      {"restart", seconds(359), lateText(seconds(359)), true, false},
      {"restart", seconds(360), lateText(seconds(360)), true, true},
      {"reinstall", minutes(10),
       tr("vpn_provisioning_elapsed", {{"time", formatProvisioningWait(minutes(10))}}), false,
       false},
      {"reinstall", seconds(3600), lateText(seconds(3600)), true, true},
      {"change_ip", std::nullopt, std::nullopt, false, false},
      // A start in the future: no elapsed time, never overdue.
      {"restart", milliseconds(-seconds(5000)), std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + (c.ago ? std::to_string(c.ago->count()) : "-"));
    const auto a = activityOf(busyServiceJson("7", {{"operation", operationJson(c.kind, c.ago)}}));
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->provisioning);
    EXPECT_EQ(timingLine(*a), c.timing);
    EXPECT_EQ(a->late(), c.late);
    EXPECT_EQ(a->overdue, c.overdue);
    EXPECT_EQ(operationAccent(*a), c.late ? kOrange : kBlue);
  }
}

TEST(VpnActivity, AServiceWithoutAnOperationOrAKindIsNotBusy) {
  EXPECT_FALSE(activityOf(busyServiceJson("7")));
  EXPECT_FALSE(activityOf(busyServiceJson("7", {{"operation", {{"kind", "  "}}}})));
  const auto unknown = activityOf(busyServiceJson("7", {{"operation", {{"kind", "Restart"}}}}));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->kind, ServiceOperationKind::other);
  EXPECT_EQ(unknown->expected, Duration(seconds(300)));
}

TEST(VpnActivity, ProvisioningComesFirstOnlyWithoutAConfiguredProtocol) {
  const auto setup = activityOf(provisioningJson("8", minutes(4)));
  ASSERT_TRUE(setup);
  EXPECT_TRUE(setup->provisioning);
  EXPECT_EQ(titleKey(*setup), "op_title_provisioning");
  EXPECT_EQ(detailKey(*setup), "op_provisioning_detail");
  EXPECT_EQ(timingLine(*setup), remainingText(11));

  const auto reinstalling = activityOf(
      provisioningJson("8", minutes(40), false, {{"operation", operationJson("reinstall", {})}}));
  ASSERT_TRUE(reinstalling);
  EXPECT_EQ(titleKey(*reinstalling), "op_title_reinstall");
  EXPECT_TRUE(reinstalling->overdue);
  EXPECT_EQ(timingLine(*reinstalling),
            trArgs("op_provisioning_late", {formatProvisioningWait(minutes(40))}));

  // Already configured: its running operation shows, not the provisioning.
  nlohmann::json configured = provisioningJson("8", minutes(4));
  configured["protocols"] = busyServiceJson("8")["protocols"];
  configured["operation"] = operationJson("restart", seconds(30), "starting_services");
  const auto restart = activityOf(configured);
  ASSERT_TRUE(restart);
  EXPECT_FALSE(restart->provisioning);
  EXPECT_EQ(titleKey(*restart), "op_title_restart");
  EXPECT_EQ(detailKey(*restart), "op_restart_starting");
}

TEST(VpnActivity, CardKeysAndEpisodes) {
  ScopedFakeScheduler clock;
  clock.setWallClock(kOperationNow);
  EXPECT_EQ(operationCardKey(*busyService(provisioningJson("8", minutes(4)))), "setup:8");
  const auto restart =
      busyService(busyServiceJson("7", {{"operation", operationJson("restart", seconds(30))}}));
  EXPECT_EQ(operationCardKey(*restart), "op:7:restart");
  EXPECT_EQ(operationCardKey(*busyService(busyServiceJson("7"))), std::nullopt);

  struct Case {
    const char* name;
    nlohmann::json later;
    bool same;
  } cases[] = {
      {"same record", busyServiceJson("7", {{"operation", operationJson("restart", seconds(30))}}),
       true},
      {"new start", busyServiceJson("7", {{"operation", operationJson("restart", seconds(5))}}),
       false},
      {"other kind", busyServiceJson("7", {{"operation", operationJson("redeploy", seconds(30))}}),
       false},
      {"finished", busyServiceJson("7"), false},
      {"provisioning appears",
       provisioningJson("7", minutes(1), false,
                        {{"operation", operationJson("restart", seconds(30))},
                         {"protocols", busyServiceJson("7")["protocols"]}}),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameOperationEpisode(*restart, *busyService(c.later)), c.same) << c.name;
  }
}

}  // namespace
}  // namespace quelvo::testing

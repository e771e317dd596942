// Home's notices in a 400 x 720 window: saves home_notice_provisioning.png (counting and overdue),
// home_notice_suspended.png (the card, the section and the load error) and home_notice_update.png
// (the offer card and a download in progress) in the build folder.
#include <gtest/gtest.h>

#include "support/screen_shots.h"
#include "widgets/basic.h"
#include "widgets/home/update_available_banner.h"
#include "widgets/scroll.h"
#include "widgets/suspended_services/suspended_views.h"
#include "widgets/update/update_status_card.h"
#include "widgets/vpn_provisioning_notice/vpn_provisioning_notice.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Mounts hand-made records as real widgets, checks by key and text that the wanted states are on
// screen, and then photographs the window. Each test follows the same order: build the data, call
// open with a route and one panel, query the driver, and shoot last. The panel colour is used
// twice, as the background behind the notices and as the argument to shoot, so the two have to
// stay equal. The number shoot returns must exceed a threshold chosen for each picture.
constexpr uint32_t kPanel = 0xFF0E1A30;

// Stretching across the column gives the children the panel's full width instead of their own
// natural one. The list is taken by value and moved on, so callers can write it inline.
Widget panel(Widgets children) {
  return Container(
      {.color = Color::argb(kPanel),
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch})});
}

// The overdue flag is set by the caller and not worked out from elapsed, so a test has to pass a
// matching pair: 300 s with false, 2400 s with true. Stamping receivedAt with the current time
// means that hardly any time has been added to elapsed when the notice is drawn.
std::shared_ptr<const ServiceProvisioning> record(std::chrono::seconds elapsed, bool overdue) {
  ServiceProvisioning r;
  r.elapsed = elapsed;
  r.receivedAt = std::chrono::system_clock::now();
  r.overdue = overdue;
  return std::make_shared<const ServiceProvisioning>(r);
}

// The id must not be empty, because its last character completes the address. Passing no days
// leaves restoreUntil unset, which gives the list a service without a restore deadline.
SuspendedService stopped(std::string id, std::string city, std::string country, std::string flag,
                         std::optional<int> days, std::string tier = "personal") {
  SuspendedService s;
  s.id = std::move(id);
  s.tier = std::move(tier);
  s.locationName = city + ", " + country;
  s.country = country;
  s.flag = flag;
  s.location = s.locationName;
  // The last digit of the id keeps the addresses apart: 1491 ends in 41 and 1494 in 44.
  s.ipv4 = "203.0.113.4" + s.id.substr(s.id.size() - 1);
  s.price = "4.99";
  s.currency = "USD";
  if (days) s.restoreUntil = std::chrono::system_clock::now() + std::chrono::hours(24 * *days);
  return s;
}

class NoticeScreens : public testing::ScreenTest {};

TEST_F(NoticeScreens, SavesTheProvisioningNoticeCountingAndOverdue) {
  const std::string text = "The server is being configured, please wait";
  // Both notices carry the same message, so only their keys tell them apart. The text checks below
  // name a key each time; without it, a sentence from one notice could satisfy a check meant for
  // the other.
  open("/provisioning", panel({SizedBox(0, 80),
                               VpnProvisioningNotice({.key = Key("counting"),
                                                      .serviceId = "7",
                                                      .message = text,
                                                      .provisioning = record(300s, false)}),
                               SizedBox(0, 40),
                               VpnProvisioningNotice({.key = Key("overdue"),
                                                      .serviceId = "8",
                                                      .message = text,
                                                      .provisioning = record(2400s, true)})}));
  EXPECT_NE(driver->find("vpn-provisioning-progress"), nullptr);
  EXPECT_NE(driver->find("vpn-provisioning-support-button"), nullptr);
  // Both read the message; the first counts down to its usual wait, the second says it is late.
  EXPECT_TRUE(driver->shows(text, "counting")) << driver->textUnder("counting");
  EXPECT_TRUE(driver->shows("Usually ready in about", "counting")) << driver->textUnder("counting");
  // The negative check matters because the late sentence is on screen at the same time, under the
  // other key.
  EXPECT_FALSE(driver->shows("taking longer than usual", "counting"));
  EXPECT_TRUE(driver->shows(text, "overdue")) << driver->textUnder("overdue");
  EXPECT_TRUE(driver->shows("Setting up is taking longer than usual", "overdue"))
      << driver->textUnder("overdue");
  EXPECT_GT(shoot("home_notice_provisioning.png", kPanel, 2), 0.01);
}

TEST_F(NoticeScreens, SavesTheSuspendedCardSectionAndLoadError) {
  // This row is already on its way back: its renewal action is set and deleting is switched off,
  // unlike the other three.
  SuspendedService restoring = stopped("1493", "Oslo", "Norway", "no", 20);
  restoring.renewalAction = "restoring";
  restoring.canDelete = false;
  // The rows differ on purpose: nine days left, no deadline, a restore under way, and a free
  // service with three days left.
  const std::vector<SuspendedService> list = {
      stopped("1491", "Warsaw", "Poland", "pl", 9), stopped("1492", "Madrid", "Spain", "es", {}),
      restoring, stopped("1494", "Helsinki", "Finland", "fi", 3, "free")};
  // The card and the section show the same list, while the load error comes from a separate widget
  // that gets no services. Expanded gives the scroll view the height left below them, so a long
  // section scrolls instead of overflowing the column.
  open("/suspended",
       panel({SizedBox(0, 40),
              SuspendedNoticeCard(
                  {.services = list, .onRenew = [](SuspendedService) {}, .onShowAll = [] {}}),
              SizedBox(0, 8), SuspendedServices({.loadFailed = true, .onRetry = [] {}}),
              Expanded(ScrollView({.child = SuspendedServicesSection({.services = list})}))}));
  EXPECT_NE(driver->find("suspended-banner"), nullptr);
  EXPECT_NE(driver->find("stopped-services-load-error"), nullptr);
  EXPECT_NE(driver->find("suspended-row-1491"), nullptr);
  EXPECT_GT(shoot("home_notice_suspended.png", kPanel, 2), 0.1);
}

TEST_F(NoticeScreens, SavesTheUpdateCards) {
  UpdateState downloading;
  downloading.phase = UpdatePhase::downloading;
  downloading.offer = UpdateOffer{"1.6.0", UpdateTarget::download, "https://site.test/download"};
  downloading.installsInApp = true;
  // The shifts give 3,145,728 of 8,388,608, so the progress shown should stand at 37.5 %.
  downloading.received = 3 << 20;
  downloading.total = 8 << 20;
  // The offer is dereferenced here, so it must be set above. Both cards then describe the same
  // version against the same current one.
  open("/update",
       panel({SizedBox(0, 120),
              Padding(EdgeInsets::symmetric(16, 0),
                      UpdateAvailableCard({.offer = *downloading.offer,
                                           .currentVersion = "1.5.2+140",
                                           .onDismiss = [] {}})),
              SizedBox(0, 24),
              Padding(EdgeInsets::symmetric(16, 0), updateStatusCard({.state = downloading,
                                                                      .currentVersion = "1.5.2+140",
                                                                      .onCancel = [] {},
                                                                      .onClose = [] {}}))}));
  EXPECT_NE(driver->find("update-available-banner"), nullptr);
  EXPECT_NE(driver->find("update-card-downloading"), nullptr);
  EXPECT_GT(shoot("home_notice_update.png", kPanel, 2), 0.03);
}

}  // namespace
}  // namespace quelvo

// The tray's inbox item follows the inbox's unread total: a read announcement relabels it.
#include <gtest/gtest.h>

#include "fakes/unsigned_jwt.h"
#include "services/announcements/announcements.h"
#include "services/my_api/my_api.h"
#include "services/notifications/inbox_unread.h"
#include "services/notifications/reminder_log.h"
#include "tray_fixture.h"

namespace quelvo::testing_support {
namespace {

const TrayMenuItem* trayInboxItem(const fake::FakeTray& tray) {
  for (const auto& i : tray.menu) {
    if (i.key == "inbox") return &i;
  }
  return nullptr;
}

class TrayInboxTotalTest : public TrayBusTest {
 protected:
  void SetUp() override {
    TrayBusTest::SetUp();
    MyAPI::resetForTest();
    ReminderLog::resetForTest();
    Announcements::resetForTest();
    ServerNotifications::resetForTest();
    inboxBusinessSource() = InboxBusinessSource{};
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "acc-1"}));
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    TrayBusTest::TearDown();
    Announcements::resetForTest();
    MyAPI::resetForTest();
  }
};

TEST_F(TrayInboxTotalTest, ReadingAnAnnouncementLowersTheInboxItemsCount) {
  startDesktop();
  daemon->setTunnel("disconnected");
  auto& feed = Announcements::_feed();
  feed._ensureOwner();  // the signed-in owner first, so the rows below are kept
  std::vector<Announcement> rows(2);
  rows[0].id = 1;
  rows[0].title = "One";
  rows[1].id = 2;
  rows[1].title = "Two";
  feed._setItems(rows);
  feed._setUnread(2);
  inboxBusinessSource().invitations = [] { return int64_t(1); };
  auto& tray = makeTray();
  await(tray.initialize({}));
  const auto labelled = [&](const std::string& label) {
    return runMainLoopUntil([&] {
      const TrayMenuItem* inbox = trayInboxItem(*platform.tray);
      return inbox != nullptr && inbox->label == label;
    });
  };
  EXPECT_TRUE(labelled(tr("tray_inbox") + " (3)"));
  // A change of the feed that leaves the count as it was sends no menu.
  const int sent = platform.tray->menusSent;
  rows[1].title = "Two, edited";
  feed._setItems(rows);
  spawn(Announcements::markRead(rows[0]), "test read");
  EXPECT_TRUE(labelled(tr("tray_inbox") + " (2)"));
  EXPECT_EQ(platform.tray->menusSent, sent + 1);
}

}  // namespace
}  // namespace quelvo::testing_support

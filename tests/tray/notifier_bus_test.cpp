// LocalNotifier over the real libnotify plug-in on a private bus with the fake notification
// server: the actions it sends, the close after a cancel, and the taps the server reports.
#include <gtest/gtest.h>

#include "channels/plugin_registry.h"
#include "services/notifications/local_notifier.h"
#include "tray_fixture.h"

namespace quelvo::testing_support {
namespace {

class NotifierBusTest : public TrayBusTest {
 protected:
  std::vector<std::pair<std::string, int64_t>> taps;
  void init() {
    // libnotify's proxy follows the server's name owner only as its signals arrive: wait until
    // it reaches this test's server.
    if (!notify_is_initted()) notify_init("QuelvoVPN");
    ASSERT_TRUE(runMainLoopUntil(
        [] { return notify_get_server_info(nullptr, nullptr, nullptr, nullptr) != FALSE; }));
    await(LocalNotifier::instance().init([this](std::string payload, std::optional<int64_t> id) {
      taps.emplace_back(payload, id.value_or(-1));
    }));
  }
  ShownNotification waitShown(size_t n) {
    EXPECT_TRUE(runMainLoopUntil([&] { return desktop->notifications().size() >= n; }));
    return desktop->notifications().back();
  }
};

TEST_F(NotifierBusTest, NotifyCarriesTheDefaultAndPayActionsAndTapsComeBack) {
  startDesktop();
  init();
  await(LocalNotifier::instance().showNow("Renew", "Your VPN", 42001, std::string("de"),
                                          "service_renewal:5"));
  const ShownNotification shown = waitShown(1);
  EXPECT_EQ(shown.summary, "Renew");
  EXPECT_EQ(shown.actions,
            (std::vector<std::string>{"default", "Open", "service_renewal:5", "Bezahlen"}));

  desktop->invokeAction(shown.id, "default");
  ASSERT_TRUE(runMainLoopUntil([&] { return taps.size() == 1; }));
  EXPECT_EQ(taps[0], std::make_pair(std::string("service_renewal:5"), int64_t{42001}));
  desktop->invokeAction(shown.id, "service_renewal:5");
  ASSERT_TRUE(runMainLoopUntil([&] { return taps.size() == 2; }));

  await(platformService<DesktopNotifications>()->cancel(42001));
  ASSERT_TRUE(runMainLoopUntil([&] { return !desktop->closed().empty(); }));
  EXPECT_EQ(desktop->closed(), std::vector<unsigned>{shown.id});

  desktop->closeNotification(shown.id);
  // The server's signals arrive in order: once a tap on a later notice has come back, the close
  // before it has been read.
  await(LocalNotifier::instance().showNow("Later", "Your VPN", 42003));
  const ShownNotification later = waitShown(2);
  desktop->invokeAction(later.id, "default");
  ASSERT_TRUE(runMainLoopUntil([&] { return taps.size() >= 3; }));
  EXPECT_EQ(taps.size(), 3u) << "a close is ignored";
  EXPECT_EQ(taps.back(), std::make_pair(std::string("home"), int64_t{42003}));
}

TEST_F(NotifierBusTest, AMarkupServerGetsEscapedTextsAndNoActionsWithoutTheCapability) {
  startDesktop({.actions = false, .bodyMarkup = true});
  init();
  await(LocalNotifier::instance().showNow("<b>a & b</b>", "x<y", 42002, std::nullopt,
                                          "service_renewal:5"));
  const ShownNotification shown = waitShown(1);
  EXPECT_EQ(shown.summary, "&lt;b&gt;a &amp; b&lt;/b&gt;");
  EXPECT_EQ(shown.body, "x&lt;y");
  EXPECT_EQ(shown.actions, (std::vector<std::string>{"default", "Open"}));
}

}  // namespace
}  // namespace quelvo::testing_support

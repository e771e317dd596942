// The assistant's workspace around the navigator in a 400 x 720 window: saves oskel_compact.png,
// oskel_expanded.png, oskel_signed_out.png, oskel_error.png, oskel_launcher.png and
// oskel_cards.png.
#include <gtest/gtest.h>

#include "fakes/unsigned_jwt.h"
#include "features/oskel/oskel_controller.h"
#include "features/oskel/oskel_trigger.h"
#include "features/oskel/oskel_workspace.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

// Draws the workspace in a window and saves pictures of it, with the state written straight into
// the shared OskelController instead of fetched. Two builders make the messages and actions, the
// fixture wraps the navigator in the workspace through around(), and each test sets the
// controller's fields, waits with settleOn() for a key that shows the state has arrived, and only
// then takes its shot().
OskelMessage oskelShotMessage(std::string id, std::string role, std::string text) {
  OskelMessage m;
  m.id = std::move(id);
  m.role = std::move(role);
  m.text = std::move(text);
  return m;
}

OskelAction oskelShotAction(std::string id, std::string kind, std::string title, std::string status,
                            bool confirm, nlohmann::json parameters) {
  OskelAction a;
  a.id = std::move(id);
  a.kind = std::move(kind);
  a.title = std::move(title);
  a.status = std::move(status);
  a.requiresConfirmation = confirm;
  a.parameters = std::move(parameters);
  // An hour from the present wall time, so the card has not expired on whatever day the pictures
  // are taken.
  a.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
  return a;
}

class OskelScreenTest : public ScreenTest {
 protected:
  // The account is signed in before the base sets up, so a workspace built from then on finds the
  // token. The resets ahead of it drop what an earlier test left in the shared API and controller.
  void SetUp() override {
    MyAPI::resetForTest();
    resetOskelControllerForTest();
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = "C-1"}));
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    resetOskelControllerForTest();
    MyAPI::resetForTest();
  }
  Widget around(Widget navigator) override { return MakeOskelWorkspace(std::move(navigator)); }
  // Toggles only a closed panel, so it can be called in either state. A failed assertion ends this
  // helper, not the calling test.
  void openPanel() {
    if (!oskelController().isOpen) oskelController().toggle();
    ASSERT_TRUE(settleOn("oskel-panel-size"));
  }
  // The surface from snapshot() is released here, once it has been saved.
  void shot(const char* name) {
    cairo_surface_t* s = snapshot(name);
    save(s, name);
    cairo_surface_destroy(s);
  }
};

TEST_F(OskelScreenTest, CompactWithPromptsAndExpandedWithMessages) {
  if (!host) return;
  open("home", Center(Text("Home")));
  openPanel();
  ASSERT_TRUE(settleOn("oskel-prompt-help"));
  shot("oskel_compact.png");

  OskelController& c = oskelController();
  c.messages = {oskelShotMessage("m1", "user", "Why is my VPN slow?"),
                oskelShotMessage("m2", "assistant",
                                 "Your tunnel runs through Frankfurt. A closer location such as "
                                 "Amsterdam should be faster; I can switch it for you.")};
  // The assignment above announces nothing by itself; two toggles close the panel and end with it
  // open as before.
  c.toggle();
  c.toggle();
  ASSERT_TRUE(driver->tap("oskel-toggle-height"));
  ASSERT_TRUE(settleOn("oskel-message-m2"));
  shot("oskel_expanded.png");
}

TEST_F(OskelScreenTest, SignedOutAndAnErrorWithRetry) {
  if (!host) return;
  open("home", Center(Text("Home")));
  OskelController& c = oskelController();
  c.messages = {oskelShotMessage("m1", "user", "Show my recent payments")};
  c.pendingRequest = nlohmann::ordered_json{{"message", "Show my recent payments"}};
  c.showError("oskel_unavailable");
  openPanel();
  ASSERT_TRUE(settleOn("oskel-error"));
  shot("oskel_error.png");

  MyAPI::_setAccessToken(std::nullopt);
  // No account revision is raised here, so the controller is reset by hand once the token is gone.
  c.reset();
  ASSERT_TRUE(settleOn("oskel-sign-in"));
  shot("oskel_signed_out.png");
}

TEST_F(OskelScreenTest, AReplyWithPendingFailedUncertainAndPayableCards) {
  if (!host) return;
  open("home", Center(Text("Home")));
  OskelController& c = oskelController();
  OskelMessage ask = oskelShotMessage("m1", "user", "Order a year of VPN and reconnect me");
  OskelMessage reply = oskelShotMessage("m2", "assistant", "Here is what I can do for you:");
  OskelAction order =
      oskelShotAction("a1", "order_create", "Order a year of VPN", "completed", true,
                      {{"amount", 59.99},
                       {"currency", "USD"},
                       {"payment_method", "paypal"},
                       {"term", 12},
                       {"period", "months"}});
  order.result = {{"payment_url", "https://pay.example.com/ord-1"}};
  order.description = "A new VPN service for 12 months.";
  OskelAction connect = oskelShotAction("a2", "app_vpn_connect", "Connect", "pending", false,
                                        nlohmann::json::object());
  connect.description = "Start the VPN on this device.";
  OskelAction failed =
      oskelShotAction("a3", "app_set_protocol", "", "failed", false, {{"protocol", "wireguard"}});
  OskelAction renew = oskelShotAction("a4", "order_renew", "Renew your service", "pending", true,
                                      {{"label", "Amsterdam"}});
  // The braces copy the actions, and the next line copies the messages, so a change made to order
  // or connect after this would not be drawn.
  reply.actions = {order, connect, failed, renew};
  c.messages = {ask, reply};
  // a4 stays pending while its id is listed as uncertain. The revision beside it is the present
  // one, so the entry belongs to the account signed in now.
  c.uncertainActionIds = {"a4"};
  c.uncertainRevisions = {{"a4", MyAPI::accountRevision().value()}};
  openPanel();
  ASSERT_TRUE(driver->tap("oskel-toggle-height"));
  ASSERT_TRUE(settleOn("oskel-card-a1"));
  shot("oskel_cards.png");
}

TEST_F(OskelScreenTest, TheLauncherWithThreeUnreadReplies) {
  if (!host) return;
  OskelController& c = oskelController();
  // Set before the page opens, so its first build already finds 3. The panel stays closed, since
  // the badge sits on the launcher.
  c.unreadReplies = 3;
  open("home", Container({.color = Color::rgb(0x0B1020),
                          .alignment = Alignment::topLeft(),
                          .child = Padding(EdgeInsets::all(16), MakeOskelTrigger())}));
  ASSERT_TRUE(settleOn("oskel_unread_badge"));
  shot("oskel_launcher.png");
}

}  // namespace
}  // namespace quelvo::testing

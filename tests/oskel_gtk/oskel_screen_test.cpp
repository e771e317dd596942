// The assistant's workspace around the navigator in a 400 x 720 window: saves oskel_compact.png,
// oskel_expanded.png, oskel_signed_out.png, oskel_error.png and oskel_launcher.png.
#include <gtest/gtest.h>

#include "fakes/unsigned_jwt.h"
#include "features/oskel/oskel_controller.h"
#include "features/oskel/oskel_trigger.h"
#include "features/oskel/oskel_workspace.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

OskelMessage oskelShotMessage(std::string id, std::string role, std::string text) {
  OskelMessage m;
  m.id = std::move(id);
  m.role = std::move(role);
  m.text = std::move(text);
  return m;
}

class OskelScreenTest : public ScreenTest {
 protected:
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
  void openPanel() {
    if (!oskelController().isOpen) oskelController().toggle();
    ASSERT_TRUE(settleOn("oskel-panel-size"));
  }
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
  c.reset();
  ASSERT_TRUE(settleOn("oskel-sign-in"));
  shot("oskel_signed_out.png");
}

TEST_F(OskelScreenTest, TheLauncherWithThreeUnreadReplies) {
  if (!host) return;
  OskelController& c = oskelController();
  c.unreadReplies = 3;
  open("home", Container({.color = Color::rgb(0x0B1020),
                          .alignment = Alignment::topLeft(),
                          .child = Padding(EdgeInsets::all(16), MakeOskelTrigger())}));
  ASSERT_TRUE(settleOn("oskel_unread_badge"));
  shot("oskel_launcher.png");
}

}  // namespace
}  // namespace quelvo::testing

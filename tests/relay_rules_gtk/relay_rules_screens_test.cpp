// The relay rules page against a fake backend in a 400 x 720 window: saves relay_rules_list.png
// (two listed rules, the cards and chips), relay_rules_form_error.png (the rule form after an
// empty save) and relay_rules_protocol_switch.png (the switch dialog over WireGuard).
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "localization/translations.h"
#include "pages/settings/split_tunneling_page.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/prefs/prefs.h"
#include "support/screen_shots.h"
#include "widgets/scroll_notifications.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// {"client_id":"acc-1"}, unsigned.
constexpr const char* kToken = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";

// Builds one entry of the active services answer. Only the id and the location vary, so both
// services look alike to the page and offer the single protocol vless-main.
json service(const std::string& id, const std::string& location) {
  return {{"id", id},
          {"location", location},
          {"flag", "nl"},
          {"access", "owner"},
          {"vpn_tier", "personal"},
          {"configuration_summary", true},
          {"protocols", json::array({{{"id", "vless-main"},
                                      {"name", "vless"},
                                      {"artefact_kinds", json::array({"client_url_txt"})}}})}};
}

class RelayRulesScreens : public ScreenTest {
 protected:
  // Resets the process-wide state first, then starts the backend, and only then points MyAPI at it
  // and stores the token, so no request can use an earlier test's account or address.
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip raised in the base SetUp returns from that function only, so this one has to stop by
    // itself. The backend then stays null.
    if (IsSkipped()) return;
    Prefs::resetForTest();
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    backend = fakes::FakeBackend::started();
    // The lambda reads backend on each call through the captured fixture, so the hook must not be
    // called once the backend is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(kToken);
    backend->on("GET", "/services/active",
                fakes::FakeResponse::success(
                    json::array({service("1485", "Amsterdam"), service("1486", "Frankfurt")})));
    // Both rules belong to service 1485 and cover the two shapes of a rule: rr_1 sends a domain
    // direct and names no destination service, while rr_2 sends an address range to service 1486,
    // which therefore has to be in the list above.
    backend->on("GET", "/routing-rules",
                fakes::FakeResponse::success(json::array({{{"id", "rr_1"},
                                                           {"service_id", "1485"},
                                                           {"target", "example.org"},
                                                           {"target_type", "domain"},
                                                           {"action", "direct"},
                                                           {"destination_type", "direct"}},
                                                          {{"id", "rr_2"},
                                                           {"service_id", "1485"},
                                                           {"target", "203.0.113.0/24"},
                                                           {"target_type", "ip"},
                                                           {"action", "direct"},
                                                           {"destination_type", "service"},
                                                           {"destination_service_id", "1486"}}})));
    MyVPN::state().splitTunnelActive = false;
    // The last step of the test depends on this choice: tapping connect with WireGuard selected
    // has to bring up the protocol switch dialog.
    MyVPN::state()._selectedProtocol = VPNProtocolType::wireguard;
  }
  void TearDown() override {
    // The base goes first, while the backend still exists for the screen being closed. The backend
    // is dropped after MyAPI is reset because the address hook reads it. GoogleTest runs TearDown
    // after a skipped SetUp too, and resetting a null pointer is harmless.
    ScreenTest::TearDown();
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    backend.reset();
    Prefs::resetForTest();
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(RelayRulesScreens, TheRuleListTheFormErrorAndTheProtocolSwitch) {
  ASSERT_TRUE(openSplitScreen(*page, "split_tunneling"));
  // Waits for the second rule, since the picture is meant to hold both.
  ASSERT_TRUE(driver->waitFor("split-tunnel-rule-rr_2"));
  settle();
  EXPECT_GT(shoot("relay_rules_list.png", 0x6FA0FF, 40), 0.0005);  // the accent

  ASSERT_TRUE(driver->tap("split-tunnel-add-rule"));
  ASSERT_TRUE(driver->waitFor("split-tunnel-rule-save"));
  settle();
  // Nothing has been typed into the form, so this save has to end in the error line.
  ASSERT_TRUE(driver->tap("split-tunnel-rule-save"));
  ASSERT_TRUE(driver->waitFor("split-tunnel-rule-error"));
  settle();
  EXPECT_GT(shoot("relay_rules_form_error.png", 0xFF6B6B, 40), 0.0001);  // the error text
  // Closes the form so that the next steps act on the page beneath it.
  ASSERT_TRUE(driver->tap("split-tunnel-rule-cancel"));
  settle();

  // The connect button is below the fold of the window.
  Element* connect = driver->find("split-tunnel-connect");
  ASSERT_NE(connect, nullptr);
  auto scrolled = ensureVisible(*connect, 0.5);
  // The scroll advances with the main loop, so the loop has to run until it is done before the
  // button is tapped.
  ASSERT_TRUE(runMainLoopUntil([&] { return scrolled.done(); }));
  settle();
  ASSERT_TRUE(driver->tap("split-tunnel-connect"));
  ASSERT_TRUE(driver->waitFor("split-tunnel-protocol-switch-dialog"));
  settle();
  EXPECT_GT(shoot("relay_rules_protocol_switch.png", 0x6FA0FF, 40), 0.0005);
  // Dismisses the dialog before backToFirst leaves the page.
  ASSERT_TRUE(driver->tap("split-tunnel-protocol-switch-cancel"));
  settle();
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing

// The protocol ports editor in a 400 x 720 window: saves protocol_ports_pending.png,
// protocol_ports_review_error.png, protocol_ports_applying.png, protocol_detail_kestrix.png and
// port_edit_conflict.png in the build folder. The page's operations answer scripted states.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/protocol_ports/port_edit_sheet.h"
#include "localization/translations.h"
#include "pages/settings/protocol_ports/protocol_detail_page.h"
#include "pages/settings/protocol_ports/protocol_ports_page.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

using nlohmann::json;

// Opaque white, the colour handed to each shoot() call below.
constexpr uint32_t kText = 0xFFFFFFFF;

// Builds one slot the way the server writes it. Optional keys are left out instead of set to empty
// values: "end" appears only for a real range, as in 20000 to 20010, and "fixed" only when true.
// slot(443) has just the port and TCP.
json slot(int port, json protos = {"tcp"}, bool fixed = false, int end = 0) {
  json s = {{"port", port}, {"protos", std::move(protos)}};
  if (end > port) s["end"] = end;
  if (fixed) s["fixed"] = true;
  return s;
}

// The slots of kestrix and vless vary between tests; the other three protocols stay the same. The
// order matters, because the first test removes entries by index: 0 kestrix, 1 quelvo, 2 vless, 3
// hysteria, 4 wireguard.
json protocols(json kestrixSlots, json vlessSlots) {
  return json::array({
      {{"protocol", "kestrix"}, {"defaults", {slot(443)}}, {"slots", std::move(kestrixSlots)}},
      {{"protocol", "quelvo"},
       {"defaults", {slot(51820, {"udp"})}},
       {"slots", {slot(51820, {"udp"})}},
       {"fallback", {1194}}},
      {{"protocol", "vless"},
       {"defaults", {slot(8443), slot(2053)}},
       {"slots", std::move(vlessSlots)}},
      {{"protocol", "hysteria"},
       {"defaults", {slot(20000, {"udp"}, false, 20010)}},
       {"slots", {slot(20000, {"udp"}, false, 20010)}}},
      {{"protocol", "wireguard"},
       {"defaults", {slot(51821, {"udp"})}},
       {"slots", {slot(51821, {"udp"}, true)}}},
  });
}

// Shared by the tests and read again at each load, so changing it while a page is open changes
// what the next poll finds. A test that opens the ports page must set it first.
json loaded;  // what the load answers
// Active is the opposite of applying, so this builds either a state in force or one still being
// applied, not the slow state in which both are false.
ProtocolPortsState stateOf(json protocolsJson, bool applying) {
  return ProtocolPortsState::fromJson({{"protocols", std::move(protocolsJson)},
                                       {"kestrix_extra_supported", true},
                                       {"applying", applying},
                                       {"active", !applying}});
}

Task<DataOrFailure<ProtocolPortsState>> load(std::string) {
  co_return DataOrFailure<ProtocolPortsState>::data(ProtocolPortsState::fromJson(loaded));
}
// Refuses each update with the code for a running operation, which keeps the review sheet open
// with its error.
Task<DataOrFailure<ProtocolPortsState>> busy(std::string, std::map<std::string, int64_t>) {
  co_return DataOrFailure<ProtocolPortsState>::expected(UserText::of("busy"), "operation_running");
}
Task<DataOrFailure<QuelvoAWGParams>> noAwg(std::string) {
  co_return DataOrFailure<QuelvoAWGParams>::expected(UserText::of("none"));
}
Task<bool> noReconnect(std::string) { co_return false; }
Task<void> noDrop(std::string) { co_return; }

// A full set of operations that answer from this file, so the page needs no server and no real
// connection.
ProtocolPortsOps ops() {
  ProtocolPortsOps o;
  o.load = load;
  o.save = busy;
  o.loadAwg = noAwg;
  o.reconnect = noReconnect;
  o.dropCache = noDrop;
  return o;
}

// The id comes from the test. Each test here uses a different one, which keeps state held per
// service apart.
Widget portsPage(const std::string& id) {
  return make<ProtocolPortsPage>(
      ProtocolPortsPageArgs{.serviceId = id, .subtitle = "Norway · 185.21.4.17", .ops = ops()});
}

using ProtocolPortsScreens = testing::ScreenTest;

TEST_F(ProtocolPortsScreens, SavesThePendingBarAndTheReviewWithABusyServer) {
  // Two protocols, so that the reset button shows above the fold.
  json two = protocols({slot(443)}, {slot(9443), slot(2053)});
  // Removed from the highest index down, so the remaining indexes stay valid: wireguard, hysteria,
  // then quelvo. Starting with 1 would shift the rest down and leave no index 4 to remove. Kestrix
  // and vless remain, and vless at 9443 instead of 8443 is what makes the reset button appear.
  two.erase(4);
  two.erase(3);
  two.erase(1);
  loaded = {
      {"protocols", two}, {"kestrix_extra_supported", true}, {"applying", false}, {"active", true}};
  open(kProtocolPortsRoute, portsPage("4127"));
  ASSERT_NE(driver->find("proto-vless"), nullptr);
  // The reset puts vless back to 8443 in the plan only. Nothing is sent yet, so the pending bar
  // appears.
  ASSERT_TRUE(driver->tap("ports-reset-all"));
  ASSERT_TRUE(settleOn("pending-bar"));
  ASSERT_NE(driver->find("pending-bar"), nullptr);
  EXPECT_GT(shoot("protocol_ports_pending.png", kText, 40), 0.001);
  ASSERT_TRUE(driver->tap("apply"));
  settle();
  ASSERT_TRUE(driver->tap("review-apply"));
  // The save operation refuses with busy, so the sheet must stay open and show the error that the
  // picture is meant to capture.
  ASSERT_TRUE(settleOn("review-error"));
  EXPECT_NE(driver->find("review-error"), nullptr);
  EXPECT_GT(shoot("protocol_ports_review_error.png", kText, 40), 0.001);
}

TEST_F(ProtocolPortsScreens, SavesTheApplyingBanner) {
  // All ports are at their defaults here; the banner depends on the applying flag and not on
  // custom ports.
  loaded = {{"protocols", protocols({slot(443)}, {slot(8443), slot(2053)})},
            {"kestrix_extra_supported", true},
            {"applying", true},
            {"active", false}};
  open(kProtocolPortsRoute, portsPage("4128"));
  EXPECT_NE(driver->find("ports-applying"), nullptr);
  EXPECT_TRUE(driver->shows(tr("ports_applying"), "ports-applying"))
      << driver->textUnder("ports-applying");
  EXPECT_GT(shoot("protocol_ports_applying.png", kText, 40), 0.001);
  // The next poll finds the ports in force and the loop ends.
  loaded["applying"] = false;
  // Both flags have to change. With applying off and active still false the loop would end in the
  // slow notice instead of done.
  loaded["active"] = true;
  ASSERT_TRUE(settleOn("ports-done"));
  EXPECT_TRUE(driver->shows(tr("ports_done_title"), "ports-done"))
      << driver->textUnder("ports-done");
}

TEST_F(ProtocolPortsScreens, SavesThePremiumDetailPageAndAnEditConflict) {
  // An extra port of 8880 next to 443, so the picture shows the page with an extra port set.
  const PortPlan plan =
      stateOf(protocols({slot(443), slot(8880)}, {slot(8443), slot(2053)}), false).plan;
  open(kProtocolDetailRoute, MakeProtocolDetailPage({.kind = ProtocolKind::kestrix,
                                                     .plan = plan,
                                                     .serviceId = "4129",
                                                     .kestrixExtraSupported = true,
                                                     .dropCache = noDrop,
                                                     .reconnect = noReconnect}));
  EXPECT_NE(driver->find("kestrix-port-mode"), nullptr);
  EXPECT_GT(shoot("protocol_detail_kestrix.png", kText, 40), 0.001);

  // A second plan without the extra port, so that the sheet opens on an empty slot 1 above the
  // detail page.
  const PortPlan plain = stateOf(protocols({slot(443)}, {slot(8443), slot(2053)}), false).plan;
  (void)showPortEditSheet(*page, plain, ProtocolKind::kestrix, 1);
  settle();
  // 8443 is vless's first port in this plan. Its slot is not fixed, so the conflict offers the
  // manual fix that the next tap needs.
  ASSERT_TRUE(driver->type("port-field", "8443"));
  settle();
  ASSERT_TRUE(driver->tap("fix-manual"));
  ASSERT_TRUE(settleOn("manual-field"));
  EXPECT_NE(driver->find("manual-field"), nullptr);
  EXPECT_GT(shoot("port_edit_conflict.png", kText, 40), 0.001);
}

}  // namespace
}  // namespace quelvo

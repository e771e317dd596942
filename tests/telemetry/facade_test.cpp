/*
 * Follows app events from the calls that record them to the bodies posted to the backend, and
 * checks the helpers that compare notification settings and clean quality values. The fixture
 * tests record something, then call sent(), which moves the clock, waits for a delivery and joins
 * the events of the posts in order. Recording while signed out is the normal case here; one test
 * signs in first. The last two tests are plain function checks without a fixture.
 */
#include "services/telemetry/app_action_events.h"
#include "telemetry_fixture.h"

namespace quelvo::testing {
namespace {

using Json = nlohmann::ordered_json;

class FacadeTest : public TelemetryTest {
 protected:
  // Every test here sends something: wait for the pass that carries it (a fixed real-time
  // window misses it on a loaded machine), then a little for anything that should not come.
  std::vector<Json> sent() {
    // The clock is moved first so that the delivery falls due; the wait after it is for the real
    // network pass.
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(delivered(1));
    settle();
    std::vector<Json> out;
    for (size_t i = 0; i < posts().size(); ++i) {
      for (const auto& e : eventsOf(i)) out.push_back(e);
    }
    return out;
  }
};

TEST_F(FacadeTest, SendDropsEmptyPropertiesAndShorthandsPickTheirQueue) {
  // Null and the empty string are dropped, but 0 is a real value and stays, so the filter must not
  // test for falsy values.
  AppActionEvents::send("ui_action", {{"a", nullptr}, {"b", ""}, {"c", 0}}, true);
  AppActionEvents::setting("kill_switch", true);  // anywhere: also while signed out
  AppActionEvents::splitRule("added", {});        // account only: dropped while signed out
  auto events = sent();
  // Two of the three calls arrive, as the split rule had no account to go to.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["props"]["c"], 0);
  EXPECT_FALSE(events[0]["props"].contains("a"));
  EXPECT_FALSE(events[0]["props"].contains("b"));
  EXPECT_EQ(events[1]["name"], "setting_changed");
  EXPECT_EQ(events[1]["props"]["setting"], "kill_switch");
  EXPECT_EQ(events[1]["props"]["value"], true);
  EXPECT_FALSE(events[1]["props"].contains("option"));
}

TEST_F(FacadeTest, TheFacadeIsSilentInTheTestEnvironment) {
  TestModeSwitch::Force off(TelemetrySwitches::appActions, false);
  AppActionEvents::send("ui_action", {{"c", 1}}, true);
  // This event also gives sent() something to wait for; with the facade call alone no post would
  // come.
  TrialOfferAnalytics::screenView("home");  // the named recorders still reach the pipeline
  auto events = sent();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["name"], "screen_view");
}

TEST_F(FacadeTest, AuthFailureReasonsAreCut) {
  // 200 characters are cut to 80, and an empty reason is sent as "unknown" instead of being left
  // out.
  TrialOfferAnalytics::authFailed("login_failed", {}, "password", std::string(200, 'r'));
  TrialOfferAnalytics::authFailed("signup_failed", {}, "google", std::string());
  auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["props"]["reason"], std::string(80, 'r'));
  EXPECT_EQ(events[1]["props"]["reason"], "unknown");
}

TEST_F(FacadeTest, NamedRecordersFollowTheirSchemas) {
  signIn("42");
  TrialOfferAnalytics::TrialOfferFacts offer;
  offer.productId = "vpn_month";
  offer.trialDays = 7;
  offer.termMonths = 1;
  offer.cryptoOnly = true;
  // Awaiting each record fixes the order, so the offer is the first event and the purchase the
  // second. The offer is then looked up in the raw body, because the order of its keys matters as
  // well as their values.
  await(TrialOfferAnalytics::record("trial_offer_shown", offer));
  // The recorder asks this callback whether a product is shared; its yes for "shared_vpn" becomes
  // the vpn_tier "shared".
  TrialOfferAnalytics::setSharedProductTest(
      [](const std::string& id) { return id == "shared_vpn"; });
  TrialOfferAnalytics::PurchaseArgs args;
  // An empty detail is left out of the event rather than sent as an empty text.
  args.detail = "";
  args.ok = false;
  args.elapsedMs = 120;
  await(TrialOfferAnalytics::recordPurchase("store_purchase_failed", "shared_vpn", args));
  auto events = sent();
  ASSERT_EQ(events.size(), 2u);
  // In this order on the wire.
  EXPECT_NE(posts()[0].body.find(
                R"("placement":"first_login_fullscreen","offer_version":"trial_welcome_v1",)"
                R"("product_id":"vpn_month","trial_days":7,"term_months":1,"billing":"gateway",)"
                R"("route":"crypto_one_time")"),
            std::string::npos);
  EXPECT_EQ(events[1]["props"]["vpn_tier"], "shared");
  EXPECT_FALSE(events[1]["props"].contains("detail"));
  EXPECT_EQ(events[1]["props"]["elapsed_ms"], 120);
}

TEST(FacadeUnits, NotificationChanges) {
  NotificationSettingsView before{true, {"onboarding"}, "daily", false};
  NotificationSettingsView after = before;
  EXPECT_TRUE(AppActionEvents::notificationChanges(before, after).empty());
  // One change to the main switch and one added category give two entries, the switch first. A
  // category change names the category in option.
  after.enabled = false;
  after.categories.insert("renewal");
  auto changes = AppActionEvents::notificationChanges(before, after);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].setting, "notifications");
  EXPECT_EQ(changes[1].setting, "notifications_category");
  EXPECT_EQ(changes[1].option, "renewal");
}

TEST(FacadeUnits, QualityPropsCleaning) {
  // Values that do not fit are dropped, not repaired: negative or huge numbers, text with a space
  // or of 41 characters, addresses, lists and null. Fractions are rounded to two places, with
  // 0.125 going up to 0.13.
  Json in = {{"cold", true},
             {"startup_ms", 1234},
             {"ratio", 0.126},
             {"half", 0.125},
             {"negative", -5},
             {"neg_real", -0.5},
             {"huge", 2e12},
             {"blank", "a b"},
             {"long", std::string(41, 'a')},
             {"ok_enum", "wireguard:udp+v2"},
             {"os_version", "1.2.3.4.5"},
             {"addr", "fe80::1"},
             {"list", Json::array({1})},
             {"nothing", nullptr}};
  Json out = QualityProps::clean(in);
  // Comparing the dumped text also checks that the surviving keys keep their input order.
  EXPECT_EQ(
      out.dump(),
      R"({"cold":true,"startup_ms":1234,"ratio":0.13,"half":0.13,"ok_enum":"wireguard:udp+v2"})");
  // A two-part version passes, while the five-part one above was dropped.
  EXPECT_EQ(QualityProps::clean({{"os_version", "22.04"}})["os_version"], "22.04");
  EXPECT_EQ(QualityProps::serviceId("42"), 42);
  EXPECT_EQ(QualityProps::serviceId("0"), std::nullopt);
  EXPECT_EQ(QualityProps::serviceId("-3"), std::nullopt);
  EXPECT_EQ(QualityProps::serviceId("abc"), std::nullopt);
  // The largest 64-bit value is still accepted; one more gives nullopt instead of wrapping round
  // to a negative id.
  EXPECT_EQ(QualityProps::serviceId("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(QualityProps::serviceId("9223372036854775808"), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing

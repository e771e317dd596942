/*
 * Checks how AccountInfo is read from JSON, what it derives from its fields and what it writes
 * back, without any backend or clock. The reading tests feed small JSON texts through one helper
 * and test a predicate on the result, mostly one odd value at a time. The writing test compares
 * exact bytes and then shows which fields are lost on a round trip.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "models/account_info_model.h"

namespace quelvo {
namespace {

// Parses with RecordJson, the same parser type the record's own reader takes, so a test can state
// its input as plain text.
AccountInfo read(const std::string& json) { return AccountInfo::fromJson(RecordJson::parse(json)); }

TEST(AccountInfoRecord, AnEmptyObjectGivesTheDefaults) {
  const AccountInfo a = read("{}");
  // Compares the whole record with a default-built one, so a reader whose fallback differs from
  // the member's initial value is caught here.
  EXPECT_EQ(a, AccountInfo{});
  // These switches count as on when the server says nothing, whereas the group after them needs an
  // explicit yes.
  EXPECT_TRUE(a.trialOfferWindow && a.trialAtCheckout && a.updateBannerEnabled &&
              a.inviteBannerEnabled && a.businessBannerEnabled && a.happConnectEnabled &&
              a.happMultiRouteX2Enabled && a.ruSbpV1Default);
  EXPECT_FALSE(a.storeBillingBlocked || a.inAppCheckout || a.reviewPromptEligible ||
               a.speedTestButtonEnabled);
  EXPECT_FALSE(a.allowsGatewayCheckout());
  EXPECT_FALSE(a.storeCatalogFailed());
  // The four strings are written even when empty. The other members are left out at their
  // defaults, so an absent key and a default value mean the same to a reader.
  EXPECT_EQ(a.toJson().dump(), R"({"client_id":"","email":"","currency":"","total_credits":""})");
}

TEST(AccountInfoRecord, AMemberNestedTooDeeplyIsLeftOutAndTheRestIsRead) {
  // Puts 100 nested arrays once under an unknown key and once under a known list. Both must be
  // dropped on their own, leaving the email between the same braces readable.
  const auto deep = nlohmann::json::parse(R"({"email":"a@b.io","x":)" + std::string(100, '[') +
                                          std::string(100, ']') + R"(,"unavailable_methods":)" +
                                          std::string(100, '[') + std::string(100, ']') + "}");
  const AccountInfo read = AccountInfo::fromJson(deep);
  EXPECT_EQ(read.email, "a@b.io");
  EXPECT_TRUE(read.unavailableMethods.empty());
  // Three levels of nesting under an unknown key do no harm either, so the limit does not reject
  // ordinary nested data.
  EXPECT_EQ(AccountInfo::fromJson(nlohmann::json::parse(R"({"email":"a@b.io","x":[[[]]]})")).email,
            "a@b.io");
}

TEST(AccountInfoRecord, ReadingRules) {
  struct Case {
    const char* json;
    std::function<bool(const AccountInfo&)> holds;
  };
  // Flags follow three rules. A default-on flag goes off for false, 0, 0.0, "0" and "false" in
  // exactly that spelling, so "False", "off", "no" and null leave it on. The in_app_checkout flag
  // rejects "true" and 1 and wants a real true. The speed test flag accepts "true", 1 and 1.0, but
  // not 2 or "1". Rates must be positive numbers, otherwise they read as 0, and the gateway needs
  // in_app_checkout plus a matching country or an exactly spelled reason.
  const Case cases[] = {
      {R"({"trial_offer_window":"false"})", [](auto& a) { return !a.trialOfferWindow; }},
      {R"({"trial_offer_window":0})", [](auto& a) { return !a.trialOfferWindow; }},
      {R"({"trial_offer_window":0.0})", [](auto& a) { return !a.trialOfferWindow; }},
      {R"({"trial_offer_window":"0"})", [](auto& a) { return !a.trialOfferWindow; }},
      {R"({"trial_offer_window":false})", [](auto& a) { return !a.trialOfferWindow; }},
      {R"({"trial_offer_window":"False"})", [](auto& a) { return a.trialOfferWindow; }},
      {R"({"trial_offer_window":"off"})", [](auto& a) { return a.trialOfferWindow; }},
      {R"({"trial_offer_window":"no"})", [](auto& a) { return a.trialOfferWindow; }},
      {R"({"trial_offer_window":null})", [](auto& a) { return a.trialOfferWindow; }},
      {R"({"in_app_checkout":"true"})", [](auto& a) { return !a.inAppCheckout; }},
      {R"({"in_app_checkout":1})", [](auto& a) { return !a.inAppCheckout; }},
      {R"({"speed_test_button_enabled":"true"})", [](auto& a) { return a.speedTestButtonEnabled; }},
      {R"({"speed_test_button_enabled":1})", [](auto& a) { return a.speedTestButtonEnabled; }},
      {R"({"speed_test_button_enabled":1.0})", [](auto& a) { return a.speedTestButtonEnabled; }},
      {R"({"speed_test_button_enabled":2})", [](auto& a) { return !a.speedTestButtonEnabled; }},
      {R"({"speed_test_button_enabled":"1"})", [](auto& a) { return !a.speedTestButtonEnabled; }},
      {R"({"client_id":12345,"email":true})",
       [](auto& a) { return a.clientId == "12345" && a.email == "true"; }},
      {R"({"usd_rub_rate":92.5})", [](auto& a) { return a.usdRubRate == 92.5; }},
      {R"({"usd_rub_rate":"92.5"})", [](auto& a) { return a.usdRubRate == 0; }},
      {R"({"usd_rub_rate":-1,"usd_local_rate":0})",
       [](auto& a) { return a.usdRubRate == 0 && a.usdLocalRate == 0; }},
      {R"({"usd_local_rate":3})", [](auto& a) { return a.usdLocalRate == 3.0; }},
      {R"({"local_currency":"  eur "})", [](auto& a) { return a.localCurrency == "EUR"; }},
      {R"({"vpn_status_design":"  ring "})", [](auto& a) { return a.vpnStatusDesign == "ring"; }},
      {R"({"unavailable_methods":[" card ","",7,"sbp","card"]})",
       [](auto& a) {
         // Entries are trimmed, and the empty string and the number 7 are dropped, but order and
         // duplicates stay: " card ", "sbp", "card" gives card, sbp, card.
         return a.unavailableMethods == std::vector<std::string>{"card", "sbp", "card"};
       }},
      {R"({"unavailable_methods":{"a":"card"},"unavailable_subscription_methods":"card"})",
       [](auto& a) {
         // A map or a bare string where a list belongs gives an empty list; the string "card" is
         // not wrapped into a list of one.
         return a.unavailableMethods.empty() && a.unavailableSubscriptionMethods.empty();
       }},
      {R"({"created_at":"2024-05-01 10:00:00Z"})",
       [](auto& a) { return a.toJson()["created_at"] == "2024-05-01T10:00:00.000Z"; }},
      {R"({"created_at":"yesterday"})",
       [](auto& a) { return !a.createdAt && !a.toJson().contains("created_at"); }},
      {R"({"in_app_checkout":true,"checkout_country":" ir "})",
       [](auto& a) { return a.allowsGatewayCheckout(); }},
      {R"({"in_app_checkout":true,"checkout_country":"DE","checkout_reason":"store_catalog_failed"})",
       [](auto& a) { return a.allowsGatewayCheckout() && a.storeCatalogFailed(); }},
      {R"({"in_app_checkout":true,"checkout_reason":"current_storefront"})",
       [](auto& a) { return a.allowsGatewayCheckout(); }},
      {R"({"in_app_checkout":true,"checkout_reason":"Store_Catalog_Failed"})",
       [](auto& a) { return !a.allowsGatewayCheckout() && !a.storeCatalogFailed(); }},
      {R"({"in_app_checkout":true,"checkout_reason":"CURRENT_STOREFRONT","checkout_country":"de"})",
       [](auto& a) { return !a.allowsGatewayCheckout(); }},
      {R"({"in_app_checkout":false,"checkout_country":"RU","checkout_reason":"store_catalog_failed"})",
       [](auto& a) { return !a.allowsGatewayCheckout(); }},
  };
  for (const auto& c : cases) {
    // Names the JSON in a failure message, since the predicates themselves print nothing useful.
    SCOPED_TRACE(c.json);
    EXPECT_TRUE(c.holds(read(c.json)));
  }
}

// Pins the written form down to key order and number format, so adding or moving a member in
// toJson shows up here.
TEST(AccountInfoRecord, WrittenFormKeepsWhatItWritesAndDropsTheRest) {
  const std::string written =
      R"({"client_id":"c1","email":"a@b.cd","currency":"USD","total_credits":"12.50",)"
      R"("created_at":"2024-05-01T10:00:00.000Z","preferred_language":"de","registration_provider":"google",)"
      R"("store_billing_blocked":true,"home_country":"DE","checkout_country":"ru","network_country":"RU",)"
      R"("in_app_checkout":true,"checkout_reason":"current_storefront","checkout_open_mode":"external",)"
      R"("checkout_ab":"b","trial_ab":"a","trial_offer_window":false,"trial_at_checkout":false,)"
      R"("review_prompt_eligible":true,"usd_rub_rate":92.5,"local_currency":"EUR","usd_local_rate":0.92,)"
      R"("happ_connect_enabled":false,"happ_multi_route_x2_enabled":false,"ru_sbp_v1_default":false})";
  const AccountInfo a = read(written);
  // The flags that default to on are written here because they are false. The string "12.50" must
  // keep its trailing zero, so credits stay text and are not turned into a number.
  EXPECT_EQ(a.toJson().dump(), written);

  // Changes just the members that toJson leaves out. After writing and reading they are back at
  // their defaults, which are the values they have in a, so the result equals a and not extras.
  AccountInfo extras = a;
  extras.vpnStatusDesign = "ring";
  extras.updateBannerEnabled = extras.inviteBannerEnabled = extras.businessBannerEnabled = false;
  extras.speedTestButtonEnabled = true;
  extras.unavailableMethods = {"card"};
  extras.unavailableSubscriptionMethods = {"sbp"};
  EXPECT_EQ(AccountInfo::fromJson(extras.toJson()), a);
}

}  // namespace
}  // namespace quelvo

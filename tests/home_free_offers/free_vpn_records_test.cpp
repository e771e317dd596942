// The free tariff's records and read call as home relies on them: when the capabilities count as
// ready, what the upsell keeps, the locations list, and the failure codes of the call against the
// fake backend.
#include "fakes/free_vpn_routes.h"
#include "home/home_harness.h"
#include "models/free_vpn_capabilities.h"
#include "models/free_vpn_location.h"
#include "services/my_api/free_vpn_api.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

// The cases patch one valid sample, so each verdict depends on the one field it changes.
TEST(FreeVpnRecords, TheCapabilitiesAreReadyOnlyWhenOfferedWithLimitsAndAProfile) {
  const json base = fakes::freeVpnSampleCapabilities();
  // JSON merge patch rules apply: nested objects merge key by key, arrays are replaced whole, and
  // a null removes the key. A parse failure and a parsed record that is not ready both come back
  // false, so a false here does not tell which of the two happened.
  const auto with = [&](const json& patch) {
    json j = base;
    j.merge_patch(patch);
    const auto parsed = FreeVpnCapabilities::fromJson(j);
    return parsed.ok() && parsed->ready();
  };
  EXPECT_TRUE(with(json::object()));
  EXPECT_FALSE(with({{"available", false}}));
  EXPECT_FALSE(with({{"allowed_protocols", {"quelvo-kestrix", "wireguard"}}}));
  // The null takes the key out of the sample: no protocol list is acceptable, while the list above
  // fails with "wireguard" added.
  EXPECT_TRUE(with({{"allowed_protocols", nullptr}}));
  // Only the rate changes here; the sample's other limits stay in place through the merge.
  EXPECT_FALSE(with({{"limits", {{"rate_mbps", 0}}}}));
  EXPECT_FALSE(with({{"limits", {{"devices", "2"}}}}));
  EXPECT_FALSE(with({{"domestic_profiles", json::array({{{"rules_version", ""}}})}}));
  EXPECT_FALSE(with({{"domestic_profiles",
                      {{{"rules_version", "1"},
                        {"country_code", "RU"},
                        {"domains", json::array({"Upper.ru"})}}}}}));
  // With the profile list removed, the default profile is enough on its own.
  EXPECT_TRUE(with({{"domestic_profiles", nullptr},
                    {"default_domestic_profile",
                     {{"rules_version", "1"}, {"domains", json::array({"ya.ru"})}}}}));

  // From here on it is about values that are repaired while parsing instead of making the record
  // unusable.
  json j = base;
  j["limits"]["period_days"] = 0;
  j["limits"]["first_hour_promo_code"] = " glow ";
  j["upsell"]["exit_country"] = "nl";
  // Plain assignment replaces the sample's whole policy, unlike the merging patches above.
  j["ui_policy"] = {{"configured_card_position", " BEFORE_PAID "}, {"upsell_card_position", "off"}};
  const auto parsed = FreeVpnCapabilities::fromJson(j);
  ASSERT_TRUE(parsed.ok());
  const auto& c = *parsed;
  ASSERT_TRUE(c.limits && c.upsell);
  // A period of 0 days falls back to 30, whereas a rate of 0 above left the capabilities not
  // ready.
  EXPECT_EQ(c.limits->periodDays, 30);
  EXPECT_EQ(c.limits->firstHourPromoCode, std::optional<std::string>("GLOW"));
  EXPECT_EQ(c.upsell->exitCountry, "NL");
  EXPECT_EQ(c.uiPolicy.configuredCardPosition, "before_paid");
  EXPECT_FALSE(c.uiPolicy.upsellCardEnabled);
  EXPECT_TRUE(c.upsell->hasSums());
  // withoutSums gives back a record of its own that drops the prices and keeps the rest of the
  // route, such as the exit city.
  EXPECT_FALSE(c.upsell->withoutSums().hasSums());
  EXPECT_EQ(c.upsell->withoutSums().exitCity, "Frankfurt");
}

TEST(FreeVpnRecords, LocationsKeepEntriesWithACityIdAboveZero) {
  // Only ids 1 and 4 survive. The id must be a JSON integer, so 0, "2" and 3.0 all drop their
  // entries; the bare string goes too, and so does id 5, which has no label.
  const json list = json::array({
      {{"city_id", 1}, {"label", " A · B "}, {"country_code", "de"}, {"city_code", "FRA"}},
      {{"city_id", 0}, {"label", "zero"}},
      {{"city_id", "2"}, {"label", "text id"}},
      {{"city_id", 3.0}, {"label", "real id"}},
      "not an object",
      {{"city_id", 4}, {"label", "Finland"}, {"available", false}, {"country_code", "FI"}},
      {{"city_id", 5}, {"country_code", "FI"}},
  });
  const auto l = FreeVpnLocation::listFromJson(list, "en");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].cityId, 1);
  EXPECT_EQ(l[0].label, "A · B");
  // A lower-case country code is dropped, not raised to "DE", although the upsell's "nl" became
  // "NL". The city code goes the other way: "FRA" is kept as "fra".
  EXPECT_EQ(l[0].countryCode, "");
  EXPECT_EQ(l[0].cityCode, std::optional<std::string>("fra"));
  EXPECT_FALSE(l[0].available);  // only JSON true makes a city available
  EXPECT_EQ(l[1].cityId, 4);
  EXPECT_EQ(l[1].countryCode, "FI");
  // Being unavailable does not remove a location from the list; it is only marked.
  EXPECT_FALSE(l[1].available);
  EXPECT_TRUE(FreeVpnLocation::listFromJson(json::object(), "en").empty());
}

class FreeVpnApiTest : public HomeHarness {
 protected:
  DataOrFailure<json> ask(const std::string& action) {
    return await(FreeVpnApi::freeVpnRequest(action, std::nullopt, {}));
  }
};

TEST_F(FreeVpnApiTest, EveryFailureCarriesTheFreeTariffsReason) {
  // Each answer is paired with the code it must yield, and nullopt means success. A 200 whose data
  // is an array still fails, "free_session_active" is translated to home's own code, "free_paused"
  // passes through unchanged, and a 500 without a code becomes kFreeUnavailable.
  const std::pair<fakes::FakeResponse, std::optional<std::string>> cases[] = {
      {fakes::FakeResponse::success({{"ok", true}}), std::nullopt},
      {fakes::FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}),
       kFreeUnavailable},
      {fakes::FakeResponse::json(409, {{"error", {{"code", "free_session_active"}}}}),
       "free_session_other_device"},
      {fakes::FakeResponse::refusal(503, "paused", "free_paused"), "free_paused"},
      {fakes::FakeResponse::json(500, {{"status", "error"}}), kFreeUnavailable},
      {fakes::FakeResponse::closeEarly(), kFreeNetwork},
  };
  for (const auto& [response, code] : cases) {
    // Registering the route again must override the previous answer, since all the cases share one
    // path.
    backend->on("GET", "/free-vpn/status", response);
    const auto r = ask("status");
    EXPECT_EQ(r.isSuccess(), !code) << r.code().value_or("");
    EXPECT_EQ(r.code(), code);
  }
  // "config" without data is an empty configuration; an unknown action sends nothing.
  backend->on("GET", "/free-vpn/config",
              fakes::FakeResponse::json(200, {{"status", "success"}, {"data", nullptr}}));
  const auto config = ask("config");
  ASSERT_TRUE(config.isSuccess());
  EXPECT_EQ(*config.value(), json::object());
  // Clearing first makes the count below cover the unknown action alone.
  backend->clearRequests();
  EXPECT_EQ(ask("../services").code(), std::optional<std::string>(kFreeInvalidAction));
  EXPECT_EQ(backend->requestCount(), 0u);
}

}  // namespace
}  // namespace quelvo::testing

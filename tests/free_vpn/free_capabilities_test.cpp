// The completed capabilities record: the new fields read from their keys, the wrong-type keys that
// fail the whole parse, the home-country list and the look-ups by country and message key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/free_vpn_routes.h"
#include "models/free_vpn_capabilities.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Lays the patch over the sample answer and parses the result. A failed parse is reported through
// EXPECT and answered with a default record, so callers may read fields straight from the return
// value without touching a missing one.
FreeVpnCapabilities parsed(const json& patch) {
  json j = fakes::freeVpnSampleCapabilities();
  // A merge patch merges objects key by key, replaces arrays as a whole and removes a key whose
  // patch value is null. Tests can therefore change one nested key and keep the rest of the
  // sample.
  j.merge_patch(patch);
  auto r = FreeVpnCapabilities::fromJson(j);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : FreeVpnCapabilities();
}

TEST(FreeCapabilities, ThePolicyReadsEveryKeyWithItsDefault) {
  json j = fakes::freeVpnSampleCapabilities();
  // Erased by hand, so the parser meets an answer with no policy object. The card position is then
  // "bottom".
  j.erase("ui_policy");
  const auto none = FreeVpnCapabilities::fromJson(j);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->uiPolicy.upsellCardPosition, "bottom");
  EXPECT_EQ(none->uiPolicy.autoPromoCode, "BLUM83");
  EXPECT_TRUE(none->uiPolicy.autoPromoEnabled);

  // The merge patch turns this null into a removed key, so the outcome matches the erased case
  // above.
  const auto empty = parsed({{"ui_policy", nullptr}});
  EXPECT_EQ(empty.uiPolicy.upsellCardPosition, "bottom");
  // A policy object that is present but has no keys gives "top", not "bottom": the default depends
  // on whether the object is there. It is set directly because merging an empty object into the
  // sample's policy would leave the sample's keys in place.
  j["ui_policy"] = json::object();
  EXPECT_EQ(FreeVpnCapabilities::fromJson(j)->uiPolicy.upsellCardPosition, "top");

  // Texts arrive padded and in mixed case. The mode, tier and position are compared in lower case,
  // so " TOP_CARD " becomes "top_card", while the automatic promo code is trimmed but keeps its
  // case.
  const auto p = parsed({{"ui_policy",
                          {{"auto_promo_code", " blum83 "},
                           {"auto_blum83_enabled", false},
                           {"upsell_promo_code", "None"},
                           {"upsell_default_term_months", 2},
                           {"unconfigured_card_mode", " TOP_CARD "},
                           {"pre_connect_offer_enabled", true},
                           {"pre_offer_primary_tier", " Shared "},
                           {"experiment_arm", " b "},
                           {"upsell_card_position", "BOTTOM"}}}})
                     .uiPolicy;
  EXPECT_EQ(p.autoPromoCode, "blum83");
  EXPECT_FALSE(p.autoPromoEnabled);
  // The word "None" sent as text counts as no code, and a term of 2 months is dropped, whereas the
  // 6 in the next record is kept.
  EXPECT_EQ(p.upsellPromoCode, std::nullopt);
  EXPECT_EQ(p.upsellDefaultTermMonths, std::nullopt);
  EXPECT_EQ(p.unconfiguredCardMode, "top_card");
  EXPECT_TRUE(p.preConnectOfferEnabled);
  EXPECT_EQ(p.preOfferPrimaryTier, "shared");
  EXPECT_EQ(p.experimentArm, "b");
  EXPECT_EQ(p.upsellCardPosition, "bottom");

  // The other side of the same rules: " spring " is trimmed and put in upper case, and the unknown
  // mode "sideways" falls back to "below_cta" instead of failing the parse.
  const auto q = parsed({{"ui_policy",
                          {{"upsell_promo_code", " spring "},
                           {"upsell_default_term_months", 6},
                           {"unconfigured_card_mode", "sideways"},
                           {"upsell_card_position", "off"}}}})
                     .uiPolicy;
  EXPECT_EQ(q.upsellPromoCode, std::optional<std::string>("SPRING"));
  EXPECT_EQ(q.upsellDefaultTermMonths, std::optional<int64_t>(6));
  EXPECT_EQ(q.unconfiguredCardMode, "below_cta");
  EXPECT_EQ(q.upsellCardPosition, "off");
  // No key for this flag is in the patch: the position "off" is what turns the card off.
  EXPECT_FALSE(q.upsellCardEnabled);
}

TEST(FreeCapabilities, AWrongTypeUnderAPolicyTextOrTheProfilesFailsTheParseNamingTheKey) {
  // Each pair holds a patch and the key that the error must name. For a policy text that is the
  // inner key, not "ui_policy", so the message leads to the exact value.
  const std::pair<json, std::string> cases[] = {
      {{{"domestic_profiles", json::object()}}, "domestic_profiles"},
      {{{"domestic_profiles", "RU"}}, "domestic_profiles"},
      {{{"ui_policy", {{"auto_promo_code", 5}}}}, "auto_promo_code"},
      {{{"ui_policy", {{"experiment_arm", true}}}}, "experiment_arm"},
      {{{"ui_policy", {{"upsell_card_position", json::array()}}}}, "upsell_card_position"},
  };
  for (const auto& [patch, key] : cases) {
    json j = fakes::freeVpnSampleCapabilities();
    j.merge_patch(patch);
    // Merging an empty object into an existing object changes nothing. Writing the value directly
    // makes sure the parser meets the wrong type whatever the sample holds under this key.
    if (patch.contains("domestic_profiles")) j["domestic_profiles"] = patch["domestic_profiles"];
    const auto r = FreeVpnCapabilities::fromJson(j);
    // ASSERT rather than EXPECT, because the next line reads the error, which is there only after
    // a failure.
    ASSERT_FALSE(r.ok()) << patch.dump();
    EXPECT_NE(r.error().message.find(key), std::string::npos) << r.error().message;
  }
  // Null stands for absent; other keys stay lenient.
  EXPECT_TRUE(FreeVpnCapabilities::fromJson({{"domestic_profiles", nullptr},
                                             {"ui_policy", {{"auto_promo_code", nullptr}}},
                                             {"limits", "x"}})
                  .ok());
}

TEST(FreeCapabilities, TheNewFieldsOfTheRecordAndItsLimits) {
  // Most values here sit just outside what is accepted, next to one that passes. City ids 0 and
  // the text "12" are dropped but 7 is kept, and a blank reason stands beside a usable one in the
  // limits.
  const auto c = parsed({{"recommended_country_code", "ru"},
                         {"recommended_entry_city_id", 0},
                         {"recommended_exit_city_id", "12"},
                         {"recommended_single_city_id", 7},
                         {"invite_plans_free", true},
                         {"notifications_required", true},
                         {"notifications_missing_reason", "  "},
                         {"limits",
                          {{"notifications_missing_reason", " off "},
                           {"free_referrals_count", -1},
                           {"free_referral_bonus_days", 3},
                           {"traffic_limit_bytes", 1024}}},
                         {"messages",
                          {{"free_paused", {{"en", "Resting"}, {"de", 5}}},
                           {"empty", {{"en", 1}}},
                           {"flat", "text"}}}});
  // Lower-case "ru" is dropped rather than corrected, while the upper-case codes in the
  // home-country test below are used.
  EXPECT_EQ(c.recommendedCountryCode, std::nullopt);
  EXPECT_EQ(c.recommendedEntryCityId, std::nullopt);
  EXPECT_EQ(c.recommendedExitCityId, std::nullopt);
  EXPECT_EQ(c.recommendedSingleCityId, std::optional<int64_t>(7));
  EXPECT_TRUE(c.invitePlansFree);
  EXPECT_TRUE(c.notificationsRequired);
  // The record's own reason is only spaces, so the one in the limits is taken, trimmed from " off
  // " to "off".
  EXPECT_EQ(c.notificationsMissingReason, std::optional<std::string>("off"));
  ASSERT_TRUE(c.limits);
  // A count below zero is raised to 0 and doesn't fail the parse.
  EXPECT_EQ(c.limits->freeReferralsCount, 0);
  EXPECT_EQ(c.limits->freeReferralBonusDays, 3);
  EXPECT_EQ(c.limits->trafficLimitBytes, std::optional<int64_t>(1024));
  // Only "free_paused" is left. "empty" has no language with a text value, and "flat" is not an
  // object of languages.
  EXPECT_EQ(c.messages.size(), 1u);
  // The German entry was the number 5 and was dropped, so the look-up falls back to English.
  EXPECT_EQ(c.messageFor("free_paused", "de"), std::optional<std::string>("Resting"));
  EXPECT_EQ(c.messageFor("empty", "en"), std::nullopt);

  // A paid service unlocks the tariff: no notification condition, wherever it was asked for.
  const auto unlocked =
      parsed({{"notifications_required", true},
              {"limits", {{"free_unlocked_by_paid", true}, {"notifications_required", true}}}});
  EXPECT_FALSE(unlocked.notificationsRequired);
  EXPECT_FALSE(unlocked.limits->notificationsRequired);
  // Without the unlock, the condition given only in the limits still sets the flag on the record
  // itself, so a reader needs to look in one place.
  EXPECT_TRUE(parsed({{"limits", {{"notifications_required", true}}}}).notificationsRequired);
}

TEST(FreeCapabilities, HomeCountriesPoliciesAndMessages) {
  // json::array states the list outright: the library reads a brace list of pairs that start with
  // a string as an object, which would lose the list around the single profile.
  const json kz = json::array(
      {{{"rules_version", "1"}, {"country_code", "KZ"}, {"domains", json::array({"egov.kz"})}}});
  const json fallback = {{"rules_version", "2"}, {"domains", json::array({"example.org"})}};
  // The order matters as well as the content. KZ, which has a profile of its own, comes first, and
  // the recommended RU keeps its place in the list instead of being moved or repeated.
  const std::vector<std::string> withRu = {"KZ", "RU", "BY", "UA", "UZ", "GE", "AM", "AZ", "TR",
                                           "DE", "NL", "FI", "FR", "GB", "US", "CY", "IL", "AE"};
  EXPECT_EQ(parsed({{"domestic_profiles", kz},
                    {"default_domestic_profile", fallback},
                    {"recommended_country_code", "RU"}})
                .directCountryCodes(),
            withRu);
  const auto pl = parsed({{"domestic_profiles", kz},
                          {"default_domestic_profile", fallback},
                          {"recommended_country_code", "PL"}});
  // PL is not among the 18 countries above, so it is put in front and makes 19. The size is
  // asserted first because front() on an empty list is undefined.
  ASSERT_EQ(pl.directCountryCodes().size(), 19u);
  EXPECT_EQ(pl.directCountryCodes().front(), "PL");
  // With no default profile in the patch, only countries with their own profile are listed, so
  // recommending RU adds nothing.
  EXPECT_EQ(
      parsed({{"domestic_profiles", kz}, {"recommended_country_code", "RU"}}).directCountryCodes(),
      std::vector<std::string>{"KZ"});

  const auto onlyDefault =
      parsed({{"domestic_profiles", nullptr},
              {"default_domestic_profile", fallback},
              {"messages",
               {{"free_period_expired", {{"en", "Over"}, {"ru", " "}}}, {"x", {{"fr", "Fini"}}}}}});
  // The default profile has no country code. The look-up fills in the one asked for, so the policy
  // says DE although its domains and version come from the default.
  const auto de = onlyDefault.policyFor(std::string("DE"));
  ASSERT_TRUE(de);
  EXPECT_EQ(de->countryCode, "DE");
  EXPECT_EQ(de->version, "2");
  EXPECT_EQ(de->directDomains, std::vector<std::string>{"example.org"});
  // Codes are matched as written: lower-case "de" gets no policy even though a default profile
  // exists.
  EXPECT_FALSE(onlyDefault.policyFor(std::string("de")));
  EXPECT_FALSE(onlyDefault.policyFor(std::nullopt));
  // A country's own profile is found by its code, and with no default to fall back on, DE has no
  // policy.
  EXPECT_EQ(parsed({{"domestic_profiles", kz}}).policyFor(std::string("KZ"))->version, "1");
  EXPECT_FALSE(parsed({{"domestic_profiles", kz}}).policyFor(std::string("DE")));

  EXPECT_EQ(onlyDefault.messageFor("free_period_expired", "de"),
            std::optional<std::string>("Over"));
  // A language that is there but blank ends the look-up with no text. English is used only when
  // the language is missing, as for "de" above.
  EXPECT_EQ(onlyDefault.messageFor("free_period_expired", "ru"), std::nullopt);  // blank
  // Neither German nor English exists for this key. The French text is not offered in their place.
  EXPECT_EQ(onlyDefault.messageFor("x", "de"), std::nullopt);
  EXPECT_EQ(onlyDefault.messageFor("missing", "en"), std::nullopt);
}

}  // namespace
}  // namespace quelvo

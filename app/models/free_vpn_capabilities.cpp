/*
 * Turns the server's answer about the free tariff into typed members and answers questions about
 * them. FreeVpnCapabilities::fromJson drives the reading and hands each nested object to its own
 * reader. Unusable values mostly become a default or nothing, but a "domestic_profiles" that is
 * not a list, or a "ui_policy" text of another kind, fails the whole read. The limits are read
 * early because availability and the notification flags depend on them. Afterwards
 * directCountryCodes lists the countries to offer and policyFor gives the routing policy of one.
 */
#include "models/free_vpn_capabilities.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/ascii_trim.h"
#include "models/record_json.h"

namespace quelvo {

namespace {

using nlohmann::json;

// The members of "ui_policy" that must be a text, null or absent; any other kind is an error. A
// new text setting belongs here too, or a wrong kind would pass unnoticed as empty.
constexpr const char* kFreeUiPolicyTextKeys[] = {"unconfigured_card_mode",
                                                 "configured_card_position",
                                                 "location_picker_free_position",
                                                 "upsell_card_position",
                                                 "auto_promo_code",
                                                 "pre_offer_primary_tier",
                                                 "upsell_promo_code",
                                                 "experiment_arm"};

// Offered in this order after the listed profiles, when a default profile exists to serve them.
constexpr const char* kFreeBuiltInDirectCountries[] = {"RU", "KZ", "BY", "UA", "UZ", "GE",
                                                       "AM", "AZ", "TR", "DE", "NL", "FI",
                                                       "FR", "GB", "US", "CY", "IL", "AE"};

// An absent member becomes one shared null, so readers need no pointer check. The result refers
// into the object, which must outlive it.
const json& memberOrNull(const json& object, const char* key) {
  static const json kNull;
  const json* m = jsonMember(object, key);
  return m ? *m : kNull;
}

// A JSON integer (no fraction, no exponent) that fits.
std::optional<int64_t> integer(const json& value) {
  // Unsigned values go first, since is_number_integer is true for them too.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    // The cast would turn a larger value negative.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

// A value below the least is dropped, not raised to it: 0 with a least of 1 gives nothing, and the
// caller picks the default.
std::optional<int64_t> integerAtLeast(const json& value, int64_t least) {
  const auto v = integer(value);
  if (!v || *v < least) return std::nullopt;
  return v;
}

// For settings that are off by default: a text "true" or a number 1 does not turn them on.
bool isTrue(const json& value) { return value.is_boolean() && value.get<bool>(); }

// Changes ASCII letters alone and does not depend on the locale, so codes compare the same on
// every system.
std::string cased(std::string s, bool upper) {
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? g_ascii_toupper(u) : g_ascii_tolower(u));
  }
  return s;
}

// The trimmed text, or empty when not a text.
std::string textOf(const json& value) {
  return value.is_string() ? trimAscii(value.get<std::string>()) : std::string();
}

std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// Tells a missing value, which is fine, from a bad one such as 0, 1.5 or "5", which makes the
// limits unusable.
bool absentOrPositive(const json& object, const char* key) {
  const json& v = memberOrNull(object, key);
  return v.is_null() || integerAtLeast(v, 1).has_value();
}

// Gathers the three values under the member names FreeDomesticPolicy::fromJson expects, carrying
// them over as JSON text. A missing one arrives as null and is refused there, so nothing is
// checked here.
std::optional<FreeDomesticPolicy> domesticPolicy(const json& version, const json& country,
                                                 const json& domains) {
  RecordJson record = RecordJson::object();
  record["version"] = RecordJson::parse(version.dump());
  record["country_code"] = RecordJson::parse(country.dump());
  record["direct_domains"] = RecordJson::parse(domains.dump());
  return FreeDomesticPolicy::fromJson(record);
}

// Every entry whose value is an object, keeping only its text-to-text entries; empty ones go.
std::map<std::string, std::map<std::string, std::string>> freeMessagesOf(const json& value) {
  std::map<std::string, std::map<std::string, std::string>> out;
  if (!value.is_object()) return out;
  for (const auto& [key, inner] : value.items()) {
    if (!inner.is_object()) continue;
    std::map<std::string, std::string> texts;
    for (const auto& [language, text] : inner.items()) {
      if (text.is_string()) texts[language] = text.get<std::string>();
    }
    if (!texts.empty()) out[key] = std::move(texts);
  }
  return out;
}

// For settings with a default: anything but a JSON boolean gives the fallback, so one that is on
// by default goes off only at an explicit false.
bool boolOr(const json& value, bool fallback) {
  return value.is_boolean() ? value.get<bool>() : fallback;
}

// Compares without regard to case or outer blanks: " TOP " gives "top", while an unlisted word, a
// number or null gives the fallback. The allowed words must be written in lower case.
std::string oneOf(const json& value, std::initializer_list<const char*> allowed,
                  const char* fallback) {
  const std::string v = cased(textOf(value), false);
  for (const char* a : allowed) {
    if (v == a) return v;
  }
  return fallback;
}

}  // namespace

// Client count and rate are required. Device count and traffic limit may be absent, but a bad
// value in either voids the limits, which in turn makes the tariff unavailable. The other members
// fall back one by one.
std::optional<FreeVpnLimits> FreeVpnLimits::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto maxClients = integerAtLeast(memberOrNull(value, "max_clients"), 1);
  const auto rate = integerAtLeast(memberOrNull(value, "rate_mbps"), 1);
  if (!maxClients || !rate || !absentOrPositive(value, "devices") ||
      !absentOrPositive(value, "traffic_limit_bytes"))
    return std::nullopt;
  FreeVpnLimits l;
  l.maxClients = *maxClients;
  l.rateMbps = *rate;
  // The default of 1 stands for absent or null alone, as a bad value was refused above.
  l.devices = integerAtLeast(memberOrNull(value, "devices"), 1).value_or(1);
  // Not checked above, so 0 or a text quietly becomes 30.
  l.periodDays = integerAtLeast(memberOrNull(value, "period_days"), 1).value_or(30);
  l.freeStartedAt = nonEmpty(textOf(memberOrNull(value, "free_started_at")));
  // No minimum here: zero and negative day counts are kept.
  l.freeDaysLeft = integer(memberOrNull(value, "free_days_left"));
  if (const json& e = memberOrNull(value, "free_expires_at"); e.is_string())
    l.freeExpiresAt = e.get<std::string>();
  l.freeActiveDays = integerAtLeast(memberOrNull(value, "free_active_days"), 1);
  l.firstHourOfferUntil = nonEmpty(textOf(memberOrNull(value, "first_hour_offer_until")));
  l.firstHourPromoCode =
      nonEmpty(cased(textOf(memberOrNull(value, "first_hour_promo_code")), true));
  l.firstHourDiscountPct = integerAtLeast(memberOrNull(value, "first_hour_discount_pct"), 1);
  l.freeUnlockedByPaid = isTrue(memberOrNull(value, "free_unlocked_by_paid"));
  // A paid unlock overrides the server's flag, so freeUnlockedByPaid must be read first.
  l.notificationsRequired =
      !l.freeUnlockedByPaid && isTrue(memberOrNull(value, "notifications_required"));
  l.notificationsMissingReason =
      nonEmpty(textOf(memberOrNull(value, "notifications_missing_reason")));
  l.freeReferralsCount = integerAtLeast(memberOrNull(value, "free_referrals_count"), 0).value_or(0);
  l.freeReferralBonusDays =
      integerAtLeast(memberOrNull(value, "free_referral_bonus_days"), 0).value_or(0);
  l.trafficLimitBytes = integerAtLeast(memberOrNull(value, "traffic_limit_bytes"), 1);
  return l;
}

// A value that is not an object gives the default policy, not an error.
Result<FreeUIPolicy> FreeUIPolicy::fromJson(const json& value) {
  FreeUIPolicy p;
  if (!value.is_object()) return p;
  // Runs before any reading, because textOf would turn a wrong kind into an empty text and hide
  // it.
  for (const char* key : kFreeUiPolicyTextKeys) {
    const json& v = memberOrNull(value, key);
    if (!v.is_null() && !v.is_string())
      return Error{0, std::string("ui_policy.") + key + ": expected a text, got " + v.type_name()};
  }
  p.showWithTrial = isTrue(memberOrNull(value, "show_with_trial"));
  p.unconfiguredCardMode = oneOf(memberOrNull(value, "unconfigured_card_mode"),
                                 {"below_cta", "top_card", "hidden"}, "below_cta");
  p.configuredCardPosition = oneOf(memberOrNull(value, "configured_card_position"),
                                   {"after_paid", "before_paid"}, "after_paid");
  p.locationPickerFreePosition = oneOf(memberOrNull(value, "location_picker_free_position"),
                                       {"bottom", "top", "hidden"}, "hidden");
  p.upsellHomeStrip = boolOr(memberOrNull(value, "upsell_home_strip"), true);
  const json& position = memberOrNull(value, "upsell_card_position");
  // "off" as the position also disables the card, even when "upsell_card_enabled" is true.
  const bool positionOff = cased(textOf(position), false) == "off";
  p.upsellCardEnabled = !positionOff && boolOr(memberOrNull(value, "upsell_card_enabled"), true);
  p.upsellCardPosition = oneOf(position, {"top", "bottom", "off"}, "top");
  p.upsellSpeedMbps = integerAtLeast(memberOrNull(value, "upsell_speed_mbps"), 1).value_or(400);
  p.autoPromoEnabled = boolOr(memberOrNull(value, "auto_blum83_enabled"), true);
  // A blank text replaces the member's initial value with an empty one; an absent code leaves it.
  if (const json& code = memberOrNull(value, "auto_promo_code"); code.is_string())
    p.autoPromoCode = textOf(code);
  p.preConnectOfferEnabled = isTrue(memberOrNull(value, "pre_connect_offer_enabled"));
  p.preOfferPrimaryTier =
      cased(textOf(memberOrNull(value, "pre_offer_primary_tier")), false) == "shared" ? "shared"
                                                                                      : "personal";
  // Only these four terms are taken; 2 or 24 leaves the member as it was.
  if (const auto months = integer(memberOrNull(value, "upsell_default_term_months"));
      months && (*months == 1 || *months == 3 || *months == 6 || *months == 12))
    p.upsellDefaultTermMonths = months;
  const std::string promo = cased(textOf(memberOrNull(value, "upsell_promo_code")), true);
  // "none" in any letter case counts as no code.
  if (!promo.empty() && promo != "NONE") p.upsellPromoCode = promo;
  p.collapsedUpsellEnabled = isTrue(memberOrNull(value, "collapsed_upsell_enabled"));
  p.experimentArm = textOf(memberOrNull(value, "experiment_arm"));
  return p;
}

// Sums stay as the texts the server sent; no amount is parsed from them.
std::optional<FreeUpsell> FreeUpsell::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  FreeUpsell u;
  u.trialAvailable = isTrue(memberOrNull(value, "trial_available"));
  u.currency = cased(textOf(memberOrNull(value, "currency")), true);
  u.sharedMonth = textOf(memberOrNull(value, "shared_month"));
  u.sharedYear = textOf(memberOrNull(value, "shared_year"));
  u.sharedYearPerMonth = textOf(memberOrNull(value, "shared_year_per_month"));
  u.personalMonth = textOf(memberOrNull(value, "personal_month"));
  // Upper-cased before the check, so "de" is accepted as "DE".
  const std::string exit = cased(textOf(memberOrNull(value, "exit_country")), true);
  if (isIsoCountry(exit)) u.exitCountry = exit;
  // Real ids start at 1, which leaves 0 to mean no city.
  u.exitCityId = integerAtLeast(memberOrNull(value, "exit_city_id"), 1).value_or(0);
  u.exitCity = textOf(memberOrNull(value, "exit_city"));
  if (const json& r = memberOrNull(value, "usd_rub_rate"); r.is_number()) {
    const double d = r.get<double>();
    // Zero, negative and non-finite rates are ignored.
    if (std::isfinite(d) && d > 0) u.usdRubRate = d;
  }
  u.firstHourPromoCode = cased(textOf(memberOrNull(value, "first_hour_promo_code")), true);
  u.firstHourDiscountPct =
      integerAtLeast(memberOrNull(value, "first_hour_discount_pct"), 1).value_or(0);
  u.firstHourOfferUntil = textOf(memberOrNull(value, "first_hour_offer_until"));
  u.activeDays = integerAtLeast(memberOrNull(value, "active_days"), 1).value_or(0);
  u.suppressUpsell = isTrue(memberOrNull(value, "suppress_upsell"));
  return u;
}

bool FreeUpsell::hasSums() const {
  return !sharedMonth.empty() || !sharedYear.empty() || !sharedYearPerMonth.empty() ||
         !personalMonth.empty();
}

// Works on a copy, so an upsell shared between holders is untouched. Currency, exit and offer
// members stay, and the rate becomes 0.
FreeUpsell FreeUpsell::withoutSums() const {
  FreeUpsell u = *this;
  u.sharedMonth.clear();
  u.sharedYear.clear();
  u.sharedYearPerMonth.clear();
  u.personalMonth.clear();
  u.usdRubRate = 0;
  return u;
}

std::optional<std::string> FreeUpsell::_sum(const std::string& text) const {
  if (text.empty()) return std::nullopt;
  // A dollar sum is withheld when the currency is RUB: "$5" gives nothing there but passes under
  // USD.
  if (currency == "RUB" && text.find('$') != std::string::npos) return std::nullopt;
  return text;
}

// Input that is not an object gives an empty result whose absent limits keep ready() false. Errors
// are kept for the two wrong kinds that cannot be read around.
Result<FreeVpnCapabilities> FreeVpnCapabilities::fromJson(const json& input) {
  const json& data = withinJsonDepth(input);
  FreeVpnCapabilities c;
  if (!data.is_object()) return c;
  const json& list = memberOrNull(data, "domestic_profiles");
  if (!list.is_null() && !list.is_array())
    return Error{0, std::string("domestic_profiles: expected a list, got ") + list.type_name()};
  // Iterating a null runs zero times, so an absent list needs no branch. A profile that breaks a
  // rule is skipped and the rest are kept.
  for (const json& p : list) {
    if (!p.is_object()) continue;
    if (auto policy = domesticPolicy(memberOrNull(p, "rules_version"),
                                     memberOrNull(p, "country_code"), memberOrNull(p, "domains")))
      c.domesticProfiles.push_back(std::move(*policy));
  }
  if (const json& d = memberOrNull(data, "default_domestic_profile"); d.is_object()) {
    // "ZZ" fills the country slot because FreeDomesticPolicy::fromJson requires two capitals;
    // policyFor puts the real country in its place.
    c.defaultDomesticProfile =
        domesticPolicy(memberOrNull(d, "rules_version"), json("ZZ"), memberOrNull(d, "domains"));
  }
  c.limits = FreeVpnLimits::fromJson(memberOrNull(data, "limits"));
  c.messages = freeMessagesOf(memberOrNull(data, "messages"));
  const json& protocols = memberOrNull(data, "allowed_protocols");
  // No list at all permits the protocol. A list must hold exactly this one entry, so an empty list
  // or a second protocol makes the tariff unavailable.
  const bool kestrixOnly =
      !protocols.is_array() || (protocols.size() == 1 && protocols[0] == json("quelvo-kestrix"));
  c.available = isTrue(memberOrNull(data, "available")) && c.limits && kestrixOnly;
  if (const json& b = memberOrNull(data, "blocked_reason"); !b.is_null())
    c.blockedReason = jsonText(b);
  // Taken as sent, without changing case: "de" is ignored here.
  if (const json& r = memberOrNull(data, "recommended_country_code");
      r.is_string() && isIsoCountry(r.get<std::string>()))
    c.recommendedCountryCode = r.get<std::string>();
  c.recommendedEntryCityId = integerAtLeast(memberOrNull(data, "recommended_entry_city_id"), 1);
  c.recommendedExitCityId = integerAtLeast(memberOrNull(data, "recommended_exit_city_id"), 1);
  c.recommendedSingleCityId = integerAtLeast(memberOrNull(data, "recommended_single_city_id"), 1);
  c.invitePlansFree = isTrue(memberOrNull(data, "invite_plans_free"));
  c.hasFreeConfig = isTrue(memberOrNull(data, "has_free_config"));
  // A paid unlock silences the flag of the answer itself and that of the limits.
  const bool unlocked = c.limits && c.limits->freeUnlockedByPaid;
  c.notificationsRequired = !unlocked && (isTrue(memberOrNull(data, "notifications_required")) ||
                                          (c.limits && c.limits->notificationsRequired));
  c.notificationsMissingReason =
      nonEmpty(textOf(memberOrNull(data, "notifications_missing_reason")));
  // The answer's own reason wins; the one in the limits fills in when it is missing or blank.
  if (!c.notificationsMissingReason && c.limits)
    c.notificationsMissingReason = c.limits->notificationsMissingReason;
  auto policy = FreeUIPolicy::fromJson(memberOrNull(data, "ui_policy"));
  // An error here discards everything read so far.
  if (!policy) return policy.error();
  c.uiPolicy = std::move(*policy);
  // Held as a shared constant, so copies of the capabilities share one upsell; an absent one stays
  // null.
  if (auto u = FreeUpsell::fromJson(memberOrNull(data, "upsell")))
    c.upsell = std::make_shared<const FreeUpsell>(std::move(*u));
  return c;
}

// Being available is not enough: there must also be a policy to route by, listed or default.
bool FreeVpnCapabilities::ready() const {
  return available && limits && (!domesticProfiles.empty() || defaultDomesticProfile);
}

// Lists the countries policyFor can serve. Without a default profile these are the listed ones
// alone. With one and a listed "KZ", the result starts KZ, RU, BY, skipping the second KZ.
std::vector<std::string> FreeVpnCapabilities::directCountryCodes() const {
  std::vector<std::string> codes;
  for (const auto& p : domesticProfiles) codes.push_back(p.countryCode);
  if (!defaultDomesticProfile) return codes;
  const auto listed = [&](const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  for (const char* code : kFreeBuiltInDirectCountries) {
    if (!listed(code)) codes.emplace_back(code);
  }
  // Put in front only when not yet present: "PL" would come first, while "DE" keeps its built-in
  // place.
  if (recommendedCountryCode && !listed(*recommendedCountryCode))
    codes.insert(codes.begin(), *recommendedCountryCode);
  return codes;
}

// A country's own profile wins over the default, and the first one wins if two share a country.
std::optional<FreeDomesticPolicy> FreeVpnCapabilities::policyFor(
    const std::optional<std::string>& countryCode) const {
  if (!countryCode || !isIsoCountry(*countryCode)) return std::nullopt;
  for (const auto& p : domesticProfiles) {
    if (p.countryCode == *countryCode) return p;
  }
  if (!defaultDomesticProfile) return std::nullopt;
  // Copied so that the stored default keeps its "ZZ" and can serve the next country.
  FreeDomesticPolicy policy = *defaultDomesticProfile;
  policy.countryCode = *countryCode;
  return policy;
}

std::optional<std::string> FreeVpnCapabilities::messageFor(const std::string& key,
                                                           const std::string& languageCode) const {
  const auto entry = messages.find(key);
  if (entry == messages.end()) return std::nullopt;
  auto text = entry->second.find(languageCode);
  // English is tried only when the language has no entry; a blank text in that language gives
  // nothing.
  if (text == entry->second.end()) text = entry->second.find("en");
  if (text == entry->second.end() || trimAscii(text->second).empty()) return std::nullopt;
  return text->second;
}

// Static so that callers may pass null; without capabilities or an upsell nothing is suppressed.
bool FreeVpnCapabilities::isUpsellSuppressedFor(const FreeVpnCapabilities* capabilities) {
  return capabilities && capabilities->upsell && capabilities->upsell->suppressUpsell;
}

}  // namespace quelvo

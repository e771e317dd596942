#include "models/free_vpn_capabilities.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/record_json.h"

namespace quelvo {

namespace {

using nlohmann::json;

const json& memberOrNull(const json& object, const char* key) {
  static const json kNull;
  const json* m = jsonMember(object, key);
  return m ? *m : kNull;
}

// A JSON integer (no fraction, no exponent) that fits.
std::optional<int64_t> integer(const json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<int64_t> integerAtLeast(const json& value, int64_t least) {
  const auto v = integer(value);
  if (!v || *v < least) return std::nullopt;
  return v;
}

bool isTrue(const json& value) { return value.is_boolean() && value.get<bool>(); }

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::string cased(std::string s, bool upper) {
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
  }
  return s;
}

// The trimmed text, or empty when not a text.
std::string textOf(const json& value) {
  return value.is_string() ? trimmed(value.get<std::string>()) : std::string();
}

std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

bool absentOrPositive(const json& object, const char* key) {
  const json& v = memberOrNull(object, key);
  return v.is_null() || integerAtLeast(v, 1).has_value();
}

std::optional<FreeDomesticPolicy> domesticPolicy(const json& version, const json& country,
                                                 const json& domains) {
  RecordJson record = RecordJson::object();
  record["version"] = RecordJson::parse(version.dump());
  record["country_code"] = RecordJson::parse(country.dump());
  record["direct_domains"] = RecordJson::parse(domains.dump());
  return FreeDomesticPolicy::fromJson(record);
}

bool boolOr(const json& value, bool fallback) {
  return value.is_boolean() ? value.get<bool>() : fallback;
}

std::string oneOf(const json& value, std::initializer_list<const char*> allowed,
                  const char* fallback) {
  const std::string v = cased(textOf(value), false);
  for (const char* a : allowed) {
    if (v == a) return v;
  }
  return fallback;
}

}  // namespace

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
  l.devices = integerAtLeast(memberOrNull(value, "devices"), 1).value_or(1);
  l.periodDays = integerAtLeast(memberOrNull(value, "period_days"), 1).value_or(30);
  l.freeStartedAt = nonEmpty(textOf(memberOrNull(value, "free_started_at")));
  l.freeDaysLeft = integer(memberOrNull(value, "free_days_left"));
  if (const json& e = memberOrNull(value, "free_expires_at"); e.is_string())
    l.freeExpiresAt = e.get<std::string>();
  l.freeActiveDays = integerAtLeast(memberOrNull(value, "free_active_days"), 1);
  l.firstHourOfferUntil = nonEmpty(textOf(memberOrNull(value, "first_hour_offer_until")));
  l.firstHourPromoCode =
      nonEmpty(cased(textOf(memberOrNull(value, "first_hour_promo_code")), true));
  l.firstHourDiscountPct = integerAtLeast(memberOrNull(value, "first_hour_discount_pct"), 1);
  l.freeUnlockedByPaid = isTrue(memberOrNull(value, "free_unlocked_by_paid"));
  return l;
}

FreeUIPolicy FreeUIPolicy::fromJson(const json& value) {
  FreeUIPolicy p;
  if (!value.is_object()) return p;
  p.showWithTrial = isTrue(memberOrNull(value, "show_with_trial"));
  p.configuredCardPosition = oneOf(memberOrNull(value, "configured_card_position"),
                                   {"after_paid", "before_paid"}, "after_paid");
  p.locationPickerFreePosition = oneOf(memberOrNull(value, "location_picker_free_position"),
                                       {"bottom", "top", "hidden"}, "hidden");
  p.upsellHomeStrip = boolOr(memberOrNull(value, "upsell_home_strip"), true);
  const bool positionOff =
      cased(textOf(memberOrNull(value, "upsell_card_position")), false) == "off";
  p.upsellCardEnabled = !positionOff && boolOr(memberOrNull(value, "upsell_card_enabled"), true);
  p.upsellSpeedMbps = integerAtLeast(memberOrNull(value, "upsell_speed_mbps"), 1).value_or(400);
  p.collapsedUpsellEnabled = isTrue(memberOrNull(value, "collapsed_upsell_enabled"));
  return p;
}

std::optional<FreeUpsell> FreeUpsell::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  FreeUpsell u;
  u.trialAvailable = isTrue(memberOrNull(value, "trial_available"));
  u.currency = cased(textOf(memberOrNull(value, "currency")), true);
  u.sharedMonth = textOf(memberOrNull(value, "shared_month"));
  u.sharedYear = textOf(memberOrNull(value, "shared_year"));
  u.sharedYearPerMonth = textOf(memberOrNull(value, "shared_year_per_month"));
  u.personalMonth = textOf(memberOrNull(value, "personal_month"));
  const std::string exit = cased(textOf(memberOrNull(value, "exit_country")), true);
  if (isIsoCountry(exit)) u.exitCountry = exit;
  u.exitCityId = integerAtLeast(memberOrNull(value, "exit_city_id"), 1).value_or(0);
  u.exitCity = textOf(memberOrNull(value, "exit_city"));
  if (const json& r = memberOrNull(value, "usd_rub_rate"); r.is_number()) {
    const double d = r.get<double>();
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

FreeUpsell FreeUpsell::withoutSums() const {
  FreeUpsell u = *this;
  u.sharedMonth.clear();
  u.sharedYear.clear();
  u.sharedYearPerMonth.clear();
  u.personalMonth.clear();
  u.usdRubRate = 0;
  return u;
}

FreeVpnCapabilities FreeVpnCapabilities::fromJson(const json& input) {
  const json& data = withinJsonDepth(input);
  FreeVpnCapabilities c;
  if (!data.is_object()) return c;
  if (const json& list = memberOrNull(data, "domestic_profiles"); list.is_array()) {
    for (const json& p : list) {
      if (!p.is_object()) continue;
      if (auto policy = domesticPolicy(memberOrNull(p, "rules_version"),
                                       memberOrNull(p, "country_code"), memberOrNull(p, "domains")))
        c.domesticProfiles.push_back(std::move(*policy));
    }
  }
  if (const json& d = memberOrNull(data, "default_domestic_profile"); d.is_object()) {
    c.defaultDomesticProfile =
        domesticPolicy(memberOrNull(d, "rules_version"), json("ZZ"), memberOrNull(d, "domains"));
  }
  c.limits = FreeVpnLimits::fromJson(memberOrNull(data, "limits"));
  const json& protocols = memberOrNull(data, "allowed_protocols");
  const bool kestrixOnly =
      !protocols.is_array() || (protocols.size() == 1 && protocols[0] == json("quelvo-kestrix"));
  c.available = isTrue(memberOrNull(data, "available")) && c.limits && kestrixOnly;
  if (const json& b = memberOrNull(data, "blocked_reason"); !b.is_null())
    c.blockedReason = jsonText(b);
  c.hasFreeConfig = isTrue(memberOrNull(data, "has_free_config"));
  c.uiPolicy = FreeUIPolicy::fromJson(memberOrNull(data, "ui_policy"));
  if (auto u = FreeUpsell::fromJson(memberOrNull(data, "upsell")))
    c.upsell = std::make_shared<const FreeUpsell>(std::move(*u));
  return c;
}

bool FreeVpnCapabilities::ready() const {
  return available && limits && (!domesticProfiles.empty() || defaultDomesticProfile);
}

bool FreeVpnCapabilities::isUpsellSuppressedFor(const FreeVpnCapabilities* capabilities) {
  return capabilities && capabilities->upsell && capabilities->upsell->suppressUpsell;
}

}  // namespace quelvo

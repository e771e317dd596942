/*
 * Reads an account record into AccountInfo, writes one back as JSON and decides whether checkout
 * may go through the gateway. The plain-JSON fromJson filters and converts the members, then
 * leaves the reading to the record overload. Every switch passes through one of three readers
 * (strict opt-in, loose opt-in, on by default), so the choice of reader settles what an absent key
 * means. toJson leaves out many values that equal their default, because reading an absent key
 * gives that default again.
 */
#include "models/account_info_model.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

using namespace record_json;

bool optIn(const RecordJson* value) { return trueOnly(value); }

// Accepts true, the number 1 (also written 1.0) and the exact text "true". The text "1", "TRUE" or
// the number 2 leaves the switch off.
bool looseOptIn(const RecordJson* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() == 1;
  return value->is_string() && value->get<std::string>() == "true";
}

// Anything short of an explicit off counts as on: an absent key, null or an unexpected text such
// as "no" all give true.
bool defaultOn(const RecordJson* value) { return !explicitlyOff(value); }

// The result is a finite number above 0, or 0 for "no rate". A negative rate, or one sent as text
// such as "90.5", also becomes 0, so callers need only test for > 0 before using it.
double rate(const RecordJson* value) {
  if (value == nullptr || !value->is_number()) return 0;
  const double v = value->get<double>();
  return std::isfinite(v) && v > 0 ? v : 0;
}

void putIfNotEmpty(RecordJson& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

}  // namespace

// Texts are compared exactly: "False" or "0.0" is not off, while the number 0.0 is. Null, lists
// and objects fall through to the last return and are not off either.
bool explicitlyOff(const RecordJson* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return !value->get<bool>();
  if (value->is_number()) return value->get<double>() == 0;
  if (value->is_string()) {
    const auto& s = value->get_ref<const std::string&>();
    return s == "false" || s == "0";
  }
  return false;
}

// Drops entries that are not texts or are blank after trimming; order, letter case and duplicates
// stay. For example [" card ", 5, "", "sbp"] gives "card" and "sbp". A value that is not a list
// gives an empty list.
std::vector<std::string> AccountInfo::_methodList(const RecordJson* value) {
  std::vector<std::string> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& entry : *value) {
    if (!entry.is_string()) continue;
    std::string trimmed = trimText(entry.get<std::string>());
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

// The conversion recurses once per level, so a member nested deeper than any account needs is
// left out (an unusable value) and the others are read as usual.
AccountInfo AccountInfo::fromJson(const nlohmann::json& data) {
  // Stays empty when the data is not an object, so the result is an account made of defaults.
  RecordJson record = RecordJson::object();
  if (data.is_object()) {
    for (const auto& [key, value] : data.items()) {
      if (!jsonNestedDeeperThan(value)) record[key] = RecordJson(value);
    }
  }
  // The argument is a RecordJson here, so this picks the other overload and does not recurse.
  return fromJson(record);
}

// The reader chosen for a switch has to agree with the field's initial value in the struct:
// defaultOn with true, optIn and looseOptIn with false. Otherwise a default-built account and one
// read from an empty record would differ.
AccountInfo AccountInfo::fromJson(const RecordJson& d) {
  AccountInfo a;
  a.clientId = text(member(d, "client_id"));
  a.email = text(member(d, "email"));
  a.currency = text(member(d, "currency"));
  a.totalCredits = text(member(d, "total_credits"));
  if (const auto created = date(member(d, "created_at"))) a.createdAt = created->time;
  a.preferredLanguage = text(member(d, "preferred_language"));
  a.registrationProvider = text(member(d, "registration_provider"));
  a.storeBillingBlocked = optIn(member(d, "store_billing_blocked"));
  a.homeCountry = text(member(d, "home_country"));
  a.checkoutCountry = text(member(d, "checkout_country"));
  a.networkCountry = text(member(d, "network_country"));
  a.inAppCheckout = optIn(member(d, "in_app_checkout"));
  a.checkoutReason = text(member(d, "checkout_reason"));
  a.checkoutOpenMode = text(member(d, "checkout_open_mode"));
  a.checkoutAb = text(member(d, "checkout_ab"));
  a.trialAb = text(member(d, "trial_ab"));
  a.trialOfferWindow = defaultOn(member(d, "trial_offer_window"));
  a.trialAtCheckout = defaultOn(member(d, "trial_at_checkout"));
  a.reviewPromptEligible = optIn(member(d, "review_prompt_eligible"));
  a.usdRubRate = rate(member(d, "usd_rub_rate"));
  // Normalised at reading, unlike checkoutCountry, which is kept as sent and normalised where it
  // is compared.
  a.localCurrency = upperCodeText(text(member(d, "local_currency")));
  a.usdLocalRate = rate(member(d, "usd_local_rate"));
  a.vpnStatusDesign = trimText(text(member(d, "vpn_status_design")));
  a.updateBannerEnabled = defaultOn(member(d, "update_banner_enabled"));
  a.inviteBannerEnabled = defaultOn(member(d, "invite_banner_enabled"));
  a.businessBannerEnabled = defaultOn(member(d, "business_banner_enabled"));
  a.speedTestButtonEnabled = looseOptIn(member(d, "speed_test_button_enabled"));
  a.happConnectEnabled = defaultOn(member(d, "happ_connect_enabled"));
  a.happMultiRouteX2Enabled = defaultOn(member(d, "happ_multi_route_x2_enabled"));
  a.ruSbpV1Default = defaultOn(member(d, "ru_sbp_v1_default"));
  a.unavailableMethods = _methodList(member(d, "unavailable_methods"));
  a.unavailableSubscriptionMethods = _methodList(member(d, "unavailable_subscription_methods"));
  return a;
}

// The first four texts are written even when empty. Opt-in switches are written only when true and
// default-on switches only when false: trialAtCheckout = false becomes "trial_at_checkout": false,
// which explicitlyOff recognises on reading, while true leaves no key and reads back as true.
RecordJson AccountInfo::toJson() const {
  RecordJson out = RecordJson::object();
  out["client_id"] = clientId;
  out["email"] = email;
  out["currency"] = currency;
  out["total_credits"] = totalCredits;
  if (createdAt) out["created_at"] = isoUtc(*createdAt);
  putIfNotEmpty(out, "preferred_language", preferredLanguage);
  putIfNotEmpty(out, "registration_provider", registrationProvider);
  if (storeBillingBlocked) out["store_billing_blocked"] = true;
  putIfNotEmpty(out, "home_country", homeCountry);
  putIfNotEmpty(out, "checkout_country", checkoutCountry);
  putIfNotEmpty(out, "network_country", networkCountry);
  if (inAppCheckout) out["in_app_checkout"] = true;
  putIfNotEmpty(out, "checkout_reason", checkoutReason);
  putIfNotEmpty(out, "checkout_open_mode", checkoutOpenMode);
  putIfNotEmpty(out, "checkout_ab", checkoutAb);
  putIfNotEmpty(out, "trial_ab", trialAb);
  if (!trialOfferWindow) out["trial_offer_window"] = false;
  if (!trialAtCheckout) out["trial_at_checkout"] = false;
  if (reviewPromptEligible) out["review_prompt_eligible"] = true;
  if (usdRubRate > 0) out["usd_rub_rate"] = usdRubRate;
  putIfNotEmpty(out, "local_currency", localCurrency);
  if (usdLocalRate > 0) out["usd_local_rate"] = usdLocalRate;
  if (!happConnectEnabled) out["happ_connect_enabled"] = false;
  if (!happMultiRouteX2Enabled) out["happ_multi_route_x2_enabled"] = false;
  if (!ruSbpV1Default) out["ru_sbp_v1_default"] = false;
  return out;
}

bool AccountInfo::storeCatalogFailed() const { return checkoutReason == "store_catalog_failed"; }

// inAppCheckout is the precondition; without it neither reason nor country matters. With it,
// either of two reasons is enough for any country, and otherwise the checkout country has to be RU
// or IR. For example reason "" with country "ir" gives true, and with "DE" false.
bool AccountInfo::allowsGatewayCheckout() const {
  if (!inAppCheckout) return false;
  if (storeCatalogFailed() || checkoutReason == "current_storefront") return true;
  const std::string country = upperCodeText(checkoutCountry);
  return country == "RU" || country == "IR";
}

}  // namespace quelvo

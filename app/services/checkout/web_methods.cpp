/*
 * Keeps the table of payment methods and arranges a caller's list for display. Both orderings
 * split the list into a Russian group and the rest, then join the parts according to country,
 * language or flags. They work on the list they are given and do not consult the table, so any
 * filtering, such as availableWebMethods, has to happen beforehand. Google Pay is not in the table
 * and is added on request.
 */
#include "services/checkout/web_methods.h"

#include <algorithm>

#include "models/lenient_text.h"
#include "services/checkout/checkout_account_info.h"
#include "utils/ascii_shape.h"

namespace quelvo {
namespace {

constexpr const char* kSbpMethod = "payssion_sbp_ru";
constexpr const char* kSberPayMethod = "payssion_sberpay_ru";
constexpr const char* kCryptoMethod = "cryptomus";
constexpr const char* kGooglePayLabel = "checkout_method_google_pay";

// The Russian methods led by `lead` (those present of them, in that order), then the others of
// the group in list order.
WebMethods russianGroup(const WebMethods& methods, const std::vector<std::string>& lead) {
  WebMethods group;
  // The outer loop runs over the lead ids, so their order wins over the list's, and a lead id
  // missing from the list adds nothing.
  for (const auto& id : lead) {
    for (const auto& m : methods) {
      if (m.first == id) group.push_back(m);
    }
  }
  for (const auto& m : methods) {
    if (!isRussianLocalMethod(m.first)) continue;
    // Lead methods were copied above; without this skip they would appear twice.
    if (std::find(lead.begin(), lead.end(), m.first) != lead.end()) continue;
    group.push_back(m);
  }
  return group;
}

WebMethods nonRussian(const WebMethods& methods, bool withoutCrypto = false) {
  WebMethods out;
  for (const auto& m : methods) {
    if (isRussianLocalMethod(m.first)) continue;
    // Used when the caller places crypto itself, so that it is not listed a second time.
    if (withoutCrypto && m.first == kCryptoMethod) continue;
    out.push_back(m);
  }
  return out;
}

void append(WebMethods& to, const WebMethods& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The pointer refers into the given list and is valid while that list is neither changed nor
// destroyed; null means the id is absent.
const WebMethod* findMethod(const WebMethods& methods, std::string_view id) {
  for (const auto& m : methods) {
    if (m.first == id) return &m;
  }
  return nullptr;
}

// A two-letter code of a country other than Russia (XX and ZZ name none).
bool knownForeignCountry(const std::string& code) {
  return isUpperLetters(code, 2) && code != "RU" && code != "XX" && code != "ZZ";
}

bool russianLanguage(std::string_view lang) {
  std::string primary = normalisedName(lang);
  // Cuts off region and script, so "ru-RU" and "ru_RU" both count as "ru".
  if (const auto cut = primary.find_first_of("-_"); cut != std::string::npos) primary.resize(cut);
  return primary == "ru";
}

}  // namespace

const WebMethods& gatewayMethodTable() {
  static const WebMethods table = {
      {"stripe_applepay", "checkout_method_apple_pay"},
      {"stripe_card", "checkout_method_card"},
      {"cryptomus", "checkout_method_crypto"},
      {"paypal", "checkout_method_paypal"},
      {"payssion_bankcard_ru", "checkout_method_card_ru"},
      {"payssion_yoomoney_ru", "checkout_method_yoomoney"},
      {"payssion_sbp_ru", "checkout_method_sbp"},
      {"payssion_sberpay_ru", "checkout_method_sberpay"},
      {"payssion_tbank_ru", "checkout_method_tbank"},
      {"payssion_mirpay_ru", "checkout_method_mirpay"},
  };
  return table;
}

WebMethods subscriptionWebMethods() {
  static const char* const kRecurringMethodIds[] = {
      "stripe_applepay",      "stripe_card",          "paypal",
      "payssion_bankcard_ru", "payssion_yoomoney_ru", "payssion_sbp_ru",
      "payssion_sberpay_ru"};
  WebMethods out;
  // The result follows the order of the id list, and labels come from the table, so an id without
  // a table row would be dropped.
  for (const char* id : kRecurringMethodIds) {
    for (const auto& m : gatewayMethodTable()) {
      if (m.first == id) out.push_back(m);
    }
  }
  return out;
}

WebMethods availableWebMethods(const WebMethods& methods) {
  WebMethods out;
  for (const auto& m : methods) {
    if (m.first != "stripe_applepay") out.push_back(m);
  }
  return out;
}

bool isRussianLocalMethod(std::string_view id) {
  constexpr std::string_view prefix = "payssion_";
  constexpr std::string_view suffix = "_ru";
  // The length test stops prefix and suffix from sharing an underscore: "payssion_ru" has 11
  // characters, fewer than 9 + 3, and is refused although it starts and ends correctly.
  return id.size() >= prefix.size() + suffix.size() && id.substr(0, prefix.size()) == prefix &&
         id.substr(id.size() - suffix.size()) == suffix;
}

WebMethods orderWebMethods(const WebMethods& methods, bool addGooglePay, bool russianFirst,
                           bool countryRu, OrderWebMethodsOptions options) {
  const WebMethods russian =
      russianGroup(methods, countryRu ? std::vector<std::string>{kSbpMethod, kSberPayMethod}
                                      : std::vector<std::string>{kSberPayMethod, kSbpMethod});
  const WebMethod googlePay{kGooglePayMethod, kGooglePayLabel};
  WebMethods out;
  // Iran is tested first and so overrides russianFirst. With the full table, Google Pay added and
  // countryRu false, the order is crypto, Apple Pay, card, PayPal, Google Pay, SberPay, SBP, then
  // the other Russian methods.
  if (options.iran) {
    if (const auto* crypto = findMethod(methods, kCryptoMethod)) out.push_back(*crypto);
    append(out, nonRussian(methods, true));
    if (addGooglePay) out.push_back(googlePay);
    append(out, russian);
  } else if (russianFirst) {
    append(out, russian);
    append(out, nonRussian(methods));
    if (addGooglePay) out.push_back(googlePay);
  } else {
    if (addGooglePay) out.push_back(googlePay);
    append(out, nonRussian(methods));
    append(out, russian);
  }
  return out;
}

WebMethods orderCheckoutWebMethods(const WebMethods& methods, std::string_view country,
                                   bool addGooglePay, std::string_view lang) {
  const std::string code = checkoutCountryCode(country);
  const WebMethods russian = russianGroup(methods, {kSbpMethod, kSberPayMethod});
  WebMethods others = nonRussian(methods, code == "IR");
  // Google Pay joins the end of the non-Russian group here, so it moves with that group instead of
  // leading the list as it can in orderWebMethods.
  if (addGooglePay) others.push_back({kGooglePayMethod, kGooglePayLabel});
  WebMethods out;
  if (code == "IR") {
    if (const auto* crypto = findMethod(methods, kCryptoMethod)) out.push_back(*crypto);
    append(out, others);
    // The language decides just when the country does not: Russian with "" or "XX" puts the
    // Russian methods first, but Russian with "DE" puts them last, and "RU" puts them first in any
    // language.
    append(out, russian);
  } else if (code == "RU" || (russianLanguage(lang) && !knownForeignCountry(code))) {
    append(out, russian);
    append(out, others);
  } else {
    append(out, others);
    append(out, russian);
  }
  return out;
}

}  // namespace quelvo

/*
 * Turns the text of a link into a PurchaseEntry and gives that value its log text, equality and
 * hash. purchaseEntryFromUri refuses absent or over-long text, parses the rest into a
 * PurchaseEntryLink, and lets scheme, host and the end of the path decide the kind of request.
 * Order links go on to purchaseEntryOfLink, which reads tab, term, promo and invoice from the
 * query; cabinet links build a resume or renewal entry on the spot. Values that fail their pattern
 * become none instead of refusing the whole link, except the invoice of a cabinet root link, which
 * has nothing else to ask for.
 */
#include "services/purchase_entry.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "foundation/regex.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/links/uri_query_param.h"
#include "services/promo_links.h"
#include "services/quelvo_outbound_links.h"

namespace quelvo {
namespace {

// Ids stay text: a 19-digit id passes but would overflow a 64-bit integer.
const Regex& purchaseEntryIdPattern() {
  // The first digit cannot be zero, so "0" and "007" are refused.
  static const Regex re = *Regex::compile("^[1-9][0-9]{0,18}$");
  return re;
}

const Regex& purchaseEntryInvoicePattern() {
  // At least one character is required, so a blank invoice becomes none.
  static const Regex re = *Regex::compile("^[A-Za-z0-9_-]{1,64}$");
  return re;
}

// A parsed link: lower-cased scheme and host, the path's non-empty segments and the query's
// decoded values (the first of a repeated key).
struct PurchaseEntryLink {
  std::string scheme, host;
  bool userInfo = false;
  std::vector<std::string> segments;
  std::map<std::string, std::string> query;

  bool has(const std::string& key) const { return query.count(key) > 0; }
  // The value of the first key of the list that is present (an empty value counts).
  std::optional<std::string> first(std::initializer_list<const char*> keys) const {
    // The order of the list decides, not the order in the link: with term_months present but
    // empty, a valid period beside it is not looked at.
    for (const char* key : keys) {
      auto it = query.find(key);
      if (it != query.end()) return it->second;
    }
    return std::nullopt;
  }
};

std::optional<PurchaseEntryLink> parsePurchaseEntryLink(const std::string& text) {
  // The encoded flag leaves percent escapes in place, so an escaped slash stays inside its path
  // segment and the query is decoded pair by pair later.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  PurchaseEntryLink link;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  // A link without a host gets an empty one here, since a std::string cannot be built from null.
  link.scheme = lowerAscii(scheme ? scheme : "");
  link.host = lowerAscii(host ? host : "");
  link.userInfo = g_uri_get_userinfo(uri) != nullptr;
  const std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  size_t start = 0;
  // Empty pieces are skipped, so "/en/account-page/" gives "en" and "account-page", and leading,
  // doubled or trailing slashes change nothing.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) link.segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // A pair that does not decode ends the reading; the pairs before it stay.
  for (auto& [key, value] : uriQueryPairs(uri).pairs) link.query.emplace(key, std::move(value));
  // The link holds its own copies by now; the strings the getters returned belong to uri and end
  // with it.
  g_uri_unref(uri);
  return link;
}

// The trimmed text is both tested and returned, so " 42 " comes back as "42".
std::optional<std::string> matchedId(const std::optional<std::string>& value, const Regex& re) {
  if (!value) return std::nullopt;
  std::string text = trimText(*value);
  if (!re.matches(text)) return std::nullopt;
  return text;
}

std::optional<int> linkTerm(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  // Read as a whole number, so "06" and "+6" are six months too.
  const std::string trimmed = trimText(*value);
  std::string_view digits = trimmed;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Nine digits at most keep std::stoi within a 32-bit int (999999999 is below 2147483647); a
  // longer run could make it throw. The limit counts leading zeros too, so "0000000006" is none.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int number = std::stoi(std::string(digits));
  // Only these terms are accepted: "12" gives 12, while "2" gives none and the entry simply has no
  // term.
  for (int term : {1, 3, 6, 12})
    if (number == term) return term;
  return std::nullopt;
}

// `text` must be the text `link` was parsed from, because upsellAltOf parses it again for the
// "alt" key.
PurchaseEntry purchaseEntryOfLink(const PurchaseEntryLink& link, const std::string& text) {
  const std::string tier = lowerAscii(trimText(link.first({"vpn_tier", "plan"}).value_or("")));
  const std::string activate = trimText(link.first({"free_activate"}).value_or(""));
  const bool free = tier == "free" || activate == "1" || activate == "true";
  PurchaseEntry entry;
  // Free wins over the tier: vpn_tier=shared with free_activate=1 gives the free tab. An unknown
  // or absent tier means personal.
  entry.tab = free               ? PurchaseTab::free
              : tier == "shared" ? PurchaseTab::shared
                                 : PurchaseTab::personal;
  const std::string trial = lowerAscii(trimText(link.first({"trial"}).value_or("")));
  // The free tab drops the trial wish, so the two are not set together by a link.
  entry.trial = (trial == "1" || trial == "true" || trial == "yes") && !free;
  entry.term = linkTerm(link.first({"term_months", "period"}));
  entry.invoice =
      matchedId(link.first({"invoice_id", "order_id", "pending_order_id", "resume_invoice"}),
                purchaseEntryInvoicePattern());
  if (auto promo = link.first({"promo"})) entry.promo = PromoLinks::normalize(*promo);
  // Only a shared link with a known "alt" asks the router to fill in the free tariff's upsell and
  // exit.
  entry.freeRoute = entry.tab == PurchaseTab::shared && upsellAltOf(text).has_value();
  // Set even without an invoice: the router then looks for an unpaid order of the same tab and
  // term.
  entry.resumeUnpaid = true;
  return entry;
}

// Accepts "/account-page" or the same after one two-character segment, as in "/en/account-page";
// "/shop/account-page" is no root.
bool isPurchaseEntryCabinetRoot(const std::vector<std::string>& segments) {
  if (segments.size() == 1) return segments[0] == "account-page";
  return segments.size() == 2 && segments[0].size() == 2 && segments[1] == "account-page";
}

std::string purchaseEntryOptionalText(const std::optional<std::string>& value) {
  return value ? *value : "null";
}

// Keep the names in the order in which PurchaseTab declares its values.
constexpr MemberNames<3> kPurchaseTabNames{"personal", "shared", "free"};

}  // namespace

std::string_view purchaseTabName(PurchaseTab tab) {
  return memberName(kPurchaseTabNames, tab, "personal");
}

// Both exit fields are replaced, so passing none clears the earlier choice.
PurchaseEntry PurchaseEntry::withExit(std::optional<std::string> country,
                                      std::optional<std::string> city) const {
  PurchaseEntry copy = *this;
  copy.exitCountry = std::move(country);
  copy.exitCity = std::move(city);
  return copy;
}

// resumeUnpaid and upsell are left out, so two entries that differ can print alike.
std::string PurchaseEntry::toString() const {
  return "PurchaseEntry(tab: " + std::string(purchaseTabName(tab)) +
         ", trial: " + (trial ? "true" : "false") +
         ", term: " + (term ? std::to_string(*term) : "null") +
         ", promo: " + purchaseEntryOptionalText(promo) +
         ", invoice: " + purchaseEntryOptionalText(invoice) +
         ", renew: " + (renew ? "true" : "false") +
         ", service: " + purchaseEntryOptionalText(service) +
         ", exit: " + purchaseEntryOptionalText(exitCountry) + "/" +
         purchaseEntryOptionalText(exitCity) + ", freeRoute: " + (freeRoute ? "true" : "false") +
         ")";
}

// A field mixed into the hash must be compared here as well, or equal entries could land in
// different buckets.
bool PurchaseEntry::operator==(const PurchaseEntry& o) const {
  return tab == o.tab && trial == o.trial && term == o.term && promo == o.promo &&
         invoice == o.invoice && resumeUnpaid == o.resumeUnpaid && renew == o.renew &&
         service == o.service && exitCountry == o.exitCountry && exitCity == o.exitCity &&
         freeRoute == o.freeRoute;
}

// Scheme and host are not looked at, so the key is read from any text that parses as a URI.
std::optional<UpsellAlt> upsellAltOf(const std::optional<std::string>& text) {
  if (!text || text->size() > kPurchaseLinkMaxLength) return std::nullopt;
  const auto link = parsePurchaseEntryLink(*text);
  if (!link) return std::nullopt;
  const std::string alt = lowerAscii(trimText(link->first({"alt"}).value_or("")));
  if (alt == "trial") return UpsellAlt::trial;
  if (alt == "personal") return UpsellAlt::personal;
  return std::nullopt;
}

std::optional<PurchaseEntry> purchaseEntryFromUri(const std::optional<std::string>& text) {
  if (!text || text->size() > kPurchaseLinkMaxLength) return std::nullopt;
  const auto link = parsePurchaseEntryLink(*text);
  if (!link) return std::nullopt;
  if (link->scheme == "quelvovpn") {
    // With the app's own scheme the host names the action, and the path is ignored.
    if (link->host != "buy" && link->host != "order") return std::nullopt;
    return purchaseEntryOfLink(*link, *text);
  }
  if (link->scheme != "https" || link->userInfo) return std::nullopt;
  const auto hosts = QuelvoOutboundLinks::ownedHosts();
  // The whole lower-cased host must equal a listed one; a subdomain counts only if it is listed
  // itself.
  if (std::find(hosts.begin(), hosts.end(), link->host) == hosts.end()) return std::nullopt;
  const auto& segments = link->segments;
  if (isPurchaseEntryCabinetRoot(segments)) {
    // The numeric pattern applies here: "AB-1" passes as the invoice of an order link but is
    // refused on the cabinet root.
    auto invoice = matchedId(link->first({"resume_invoice"}), purchaseEntryIdPattern());
    if (!invoice) return std::nullopt;
    return PurchaseEntry{
        .tab = PurchaseTab::personal, .invoice = std::move(invoice), .resumeUnpaid = true};
  }
  // The size test comes first because size() - 2 would wrap around on a shorter list. Any segments
  // may stand before "account-page".
  if (segments.size() < 2 || segments[segments.size() - 2] != "account-page") return std::nullopt;
  const std::string& last = segments.back();
  if (last == "active-services") {
    // The mere presence of change_ip, whatever its value, means the link is no renewal.
    if (link->has("change_ip")) return std::nullopt;
    // A missing or malformed id still makes a renewal; the router then picks the service itself.
    return PurchaseEntry{
        .tab = PurchaseTab::personal,
        .renew = true,
        .service = matchedId(link->first({"service_id", "service"}), purchaseEntryIdPattern())};
  }
  if (last == "order") return purchaseEntryOfLink(*link, *text);
  return std::nullopt;
}

}  // namespace quelvo

size_t std::hash<quelvo::PurchaseEntry>::operator()(const quelvo::PurchaseEntry& e) const {
  size_t seed = 0;
  auto mix = [&seed](size_t value) {
    // The running seed is shifted into each step, so the order of the fields matters and a text
    // moved from promo to invoice changes the result.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  std::hash<std::string> text;
  // Adding one keeps a present text whose hash is 0 apart from none, which mixes 0.
  auto optionalText = [&](const std::optional<std::string>& v) { mix(v ? text(*v) + 1 : 0); };
  mix(static_cast<size_t>(e.tab));
  mix(e.trial);
  mix(e.term ? static_cast<size_t>(*e.term) + 1 : 0);
  optionalText(e.promo);
  optionalText(e.invoice);
  mix(e.resumeUnpaid);
  mix(e.renew);
  optionalText(e.service);
  optionalText(e.exitCountry);
  optionalText(e.exitCity);
  mix(e.freeRoute);
  return seed;
}

/*
 * Builds the order link in two stages: each choice is checked and collected as a key and value,
 * then the pairs are encoded, joined and set on the localized site address. A vector holds the
 * pairs, so the order of the checks is the order in the query.
 */
#include "services/checkout/order_handoff_url.h"

#include <glib.h>

#include <utility>
#include <vector>

#include "foundation/regex.h"
#include "localization/app_languages.h"
#include "models/lenient_text.h"
#include "services/links/built_uri_text.h"
#include "services/my_api/site_endpoint.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

constexpr const char* kOrderHandoffPath = "/account-page/order";

const Regex& handoffPromoPattern() {
  static const Regex pattern = Regex::compile("^[A-Z0-9][A-Z0-9_-]{2,63}$").value();
  return pattern;
}

// The base in its normal textual form with `query` (none: no query at all).
std::string withQuery(const std::string& base, const std::optional<std::string>& query) {
  // The encoded flag keeps existing percent escapes as they are, so values escaped by the caller
  // are not escaped twice. A query already in the base is replaced and a fragment is dropped. A
  // base that does not parse falls back to plain joining.
  GUri* uri = g_uri_parse(base.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return query ? base + "?" + *query : base;
  std::string out = builtUriText(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri),
                                 g_uri_get_userinfo(uri), g_uri_get_host(uri), g_uri_get_port(uri),
                                 g_uri_get_path(uri), query ? query->c_str() : nullptr, nullptr);
  g_uri_unref(uri);
  return out;
}

}  // namespace

std::optional<std::string> handoffPromoCode(std::string_view code) {
  std::string normal = upperCodeText(code);
  // The pattern runs after normalising, so " save-10 " passes as "SAVE-10", while "ab" fails for
  // having two characters.
  if (!handoffPromoPattern().matches(normal)) return std::nullopt;
  return normal;
}

std::string buildOrderHandoffUrl(std::string_view lang, const std::optional<std::string>& tier,
                                 const OrderHandoffOptions& options) {
  std::vector<std::pair<std::string, std::string>> params;
  if (options.promoCode) {
    if (auto promo = handoffPromoCode(*options.promoCode)) params.emplace_back("promo", *promo);
  }
  if (const auto term = options.termMonths) {
    if (*term == 1 || *term == 3 || *term == 6 || *term == 12)
      params.emplace_back("term_months", std::to_string(*term));
  }
  if (tier) {
    const std::string normal = normalisedName(*tier);
    if (normal == "personal" || normal == "shared" || normal == "free")
      params.emplace_back("vpn_tier", normal);
  }
  // A blank group counts as no group, and the city is read inside this branch, so a city without a
  // group is dropped.
  const std::string group = options.groupId ? trimText(*options.groupId) : std::string();
  if (!group.empty()) {
    params.emplace_back("group_id", group);
    const std::string city = options.cityId ? trimText(*options.cityId) : std::string();
    if (!city.empty()) params.emplace_back("city_id", city);
  }

  const std::string base = SiteEndpoint::url(websiteLocalePrefix(lang) + kOrderHandoffPath);
  if (params.empty()) return withQuery(base, std::nullopt);
  std::string query;
  for (const auto& [key, value] : params) {
    if (!query.empty()) query += '&';
    query += key + "=" + encodeUriSegment(value);
  }
  return withQuery(base, query);
}

}  // namespace quelvo

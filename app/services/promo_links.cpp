/*
 * Takes a promo code out of a link, checks its form and keeps it under one preferences key until
 * it is read or cleared. consider() chains the steps: fromText() parses the link, normalize()
 * checks the code, and save() stores it. The storage methods drop ordinary errors but let
 * cancellation through, so a caller cannot tell a failed write from a successful one.
 */
#include "services/promo_links.h"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "foundation/cancellation.h"
#include "foundation/regex.h"
#include "models/lenient_text.h"
#include "services/links/uri_query_param.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/purchase_entry.h"

namespace quelvo {
namespace {

const Regex& promoLinksCodePattern() {
  // One leading character plus 2 to 63 more gives the length of 3 to 64: "AB" fails, "AB1" passes
  // and "-AB1" fails on its first character.
  static const Regex re = *Regex::compile("^[A-Z0-9][A-Z0-9_-]{2,63}$");
  return re;
}

// The first "promo" value of the link's query, decoded.
std::optional<std::string> promoLinksQueryPromo(GUri* uri) {
  for (auto& [key, value] : uriQueryPairs(uri).pairs)
    if (key == "promo") return std::move(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PromoLinks::normalize(const std::string& text) {
  std::string code = upperCodeText(text);
  if (!promoLinksCodePattern().matches(code)) return std::nullopt;
  return code;
}

std::optional<std::string> PromoLinks::fromText(const std::optional<std::string>& given) {
  // The limit applies to the text as given, before trimming, so surrounding spaces count towards
  // it.
  if (!given || given->size() > kPurchaseLinkMaxLength) return std::nullopt;
  std::string text = trimText(*given);
  const auto hosts = EndpointConfig::current().siteHosts();
  if (text.rfind("promo=", 0) == 0) {
    const auto main = EndpointConfig::current().mainSiteHosts();
    if (main.empty()) return std::nullopt;
    text = "https://" + main.front() + "/?" + text;
  }
  // The encoded flag leaves percent escapes in place, so an escaped "&" inside a value cannot be
  // taken for a separator before the query is split.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  // GLib returns null for a part the link lacks; an empty string then simply matches no case
  // below.
  const std::string scheme = lowerAscii(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
  const std::string host = lowerAscii(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  std::optional<std::string> promo;
  const bool site = scheme == "https" && std::find(hosts.begin(), hosts.end(), host) != hosts.end();
  // Site links count only over https, so the same address with http gives none; the other scheme
  // counts only with the host "order".
  if (site || (scheme == "quelvovpn" && host == "order")) promo = promoLinksQueryPromo(uri);
  // Released before either return below; the promo value is a separate string and outlives it.
  g_uri_unref(uri);
  if (!promo) return std::nullopt;
  return normalize(*promo);
}

Task<void> PromoLinks::consider(std::string text) {
  auto code = fromText(text);
  if (!code) co_return;
  auto saving = save(std::move(*code));
  co_await saving;
}

Task<void> PromoLinks::save(std::string code) {
  // Callers may pass any text, so it is checked again here and the normalised form is what gets
  // stored.
  auto valid = normalize(code);
  if (!valid) co_return;
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (prefs) {
      auto writing = prefs->setString(kPendingOrderPromoKey, std::move(*valid));
      co_await writing;
    }
  } catch (...) {
    rethrowIfCancelled();
    // The code is a convenience; a storage failure loses only it.
  }
}

Task<std::optional<std::string>> PromoLinks::pending() {
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    // Gives the stored text as it is, without another check of its form.
    if (prefs) co_return prefs->getString(kPendingOrderPromoKey);
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return std::nullopt;
}

Task<void> PromoLinks::clear() {
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (prefs) {
      auto removing = prefs->remove(kPendingOrderPromoKey);
      co_await removing;
    }
  } catch (...) {
    rethrowIfCancelled();
  }
}

}  // namespace quelvo

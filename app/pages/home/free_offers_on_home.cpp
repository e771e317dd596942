/*
 * Turns a saved free configuration into a service entry by building the JSON that ActiveService
 * parses. The configuration is validated first, and a missing or unfit one yields no service. A
 * location that cannot be found only costs the entry its names and flag, which fall back to
 * defaults.
 */
#include "pages/home/free_offers_on_home.h"

#include <glib.h>

#include <algorithm>
#include <set>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

namespace {
constexpr const char* kKestrixStub =
    R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":true})";

// Splits at the middle dot, trims each part and drops empty ones, so "A · · B" gives A and B. The
// dot takes more than one byte, hence the step by its size. After a trailing dot the start equals
// the text's length, which substr accepts.
std::vector<std::string> labelParts(const std::string& label) {
  static const std::string kDot = "\u00B7";
  std::vector<std::string> out;
  size_t from = 0;
  const std::string text = trimAscii(label, kLineBlanks);
  while (from <= text.size()) {
    const size_t at = text.find(kDot, from);
    const std::string part = trimAscii(
        text.substr(from, at == std::string::npos ? std::string::npos : at - from), kLineBlanks);
    if (!part.empty()) out.push_back(part);
    if (at == std::string::npos) break;
    from = at + kDot.size();
  }
  return out;
}

// GLib allocates the result, so it is copied and then released with g_free, which accepts null.
std::string base64(const std::string& text) {
  gchar* out = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string s = out ? out : "";
  g_free(out);
  return s;
}

// Both languages get the same text, as the label comes in one form only.
nlohmann::json names(const std::string& name) {
  return nlohmann::json::array(
      {{{"lang", "ru"}, {"name", name}}, {{"lang", "en"}, {"name", name}}});
}
}  // namespace

std::optional<std::vector<int64_t>> savedFreeCityIds(const nlohmann::json& config) {
  if (!config.is_object()) return std::nullopt;
  const auto code = config.find("domestic_country_code");
  if (code == config.end() || !code->is_string()) return std::nullopt;
  const std::string c = code->get<std::string>();
  if (c.size() != 2 ||
      !std::all_of(c.begin(), c.end(), [](char x) { return x >= 'A' && x <= 'Z'; }))
    return std::nullopt;
  const auto ids = config.find("city_ids");
  if (ids == config.end() || !ids->is_array() || ids->empty() || ids->size() > 2)
    return std::nullopt;
  std::vector<int64_t> out;
  std::set<int64_t> seen;
  // One bad entry rejects the whole list: [5, 9] passes, while [5, 5], [0] and [5.0] do not.
  for (const auto& id : *ids) {
    if (!id.is_number_integer()) return std::nullopt;
    const int64_t v = id.get<int64_t>();
    if (v <= 0 || !seen.insert(v).second) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

std::optional<ActiveService> buildSavedFreeService(const SavedFreeInputs& in) {
  if (!in.config) return std::nullopt;
  const auto ids = savedFreeCityIds(*in.config);
  if (!ids) return std::nullopt;
  // The last city names the service: for [5, 9] it is 9. The validation above guarantees that the
  // list is not empty.
  const auto location =
      std::find_if(in.locations.begin(), in.locations.end(),
                   [&](const SavedFreeLocation& l) { return l.cityId == ids->back(); });
  std::string country = "FREE", flag;
  std::optional<std::string> city;
  if (location != in.locations.end()) {
    const auto parts = labelParts(location->label);
    if (!parts.empty()) country = parts.front();
    // What follows the country is joined again, so "A · B · C" gives country A and city "B · C".
    if (parts.size() >= 2) {
      std::string rest;
      for (size_t i = 1; i < parts.size(); ++i) rest += (rest.empty() ? "" : " · ") + parts[i];
      city = rest;
    }
    flag = lowerAscii(trimAscii(location->countryCode, kLineBlanks));
  }
  // Without a city the location shows the country, or "FREE" when no label was usable. A paid
  // unlock replaces the expiry with a fixed far date.
  nlohmann::json j = {
      {"id", kSavedFreeServiceId},
      {"service_tier", "free"},
      {"vpn_tier", "free"},
      {"label", "FREE"},
      {"billing_mode", "free"},
      {"location", city.value_or(country)},
      {"flag", flag},
      {"country_names", names(country)},
      {"date_renews", in.unlockedByPaid ? std::string("2100-01-01") : in.expiresAt},
      {"split_tunneling", true},
      {"protocols",
       nlohmann::json::array(
           {{{"name", "quelvo-kestrix"}, {"artefacts", {{"config_json", base64(kKestrixStub)}}}}})},
  };
  if (city) j["city_names"] = names(*city);
  return ActiveService::fromJson(j);
}

}  // namespace quelvo

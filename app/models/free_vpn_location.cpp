#include "models/free_vpn_location.h"

#include <glib.h>

#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/ascii_trim.h"
#include "localization/locale_tag.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/free_domestic_policy.h"
#include "models/free_location_tables.h"
#include "models/free_vpn_capabilities.h"

namespace quelvo {

namespace {

constexpr const char* kFreeVpnLocationDot = "\u00B7";

std::string freeVpnLocationUtf8Lower(const std::string& s) {
  std::unique_ptr<gchar, decltype(&g_free)> lower(g_utf8_strdown(s.data(), gssize(s.size())),
                                                  g_free);
  return lower ? std::string(lower.get()) : lowerAscii(s);
}

// "^([a-zA-Z]{3})[-_0-9]*$": the three letters, lower-cased, or none.
std::optional<std::string> freeVpnLocationCodeOf(const std::string& text) {
  if (text.size() < 3) return std::nullopt;
  for (size_t i = 0; i < 3; ++i)
    if (!std::isalpha(static_cast<unsigned char>(text[i])) ||
        static_cast<unsigned char>(text[i]) >= 0x80)
      return std::nullopt;
  for (size_t i = 3; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '-' && c != '_' && !(c >= '0' && c <= '9')) return std::nullopt;
  }
  return lowerAscii(text.substr(0, 3));
}

// А-Я, а-я, Ё, ё in UTF-8.
bool freeVpnLocationHasCyrillic(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    if (a == 0xD0 && ((b >= 0x90 && b <= 0xBF) || b == 0x81)) return true;
    if (a == 0xD1 && ((b >= 0x80 && b <= 0x8F) || b == 0x91)) return true;
  }
  return false;
}

bool freeVpnLocationIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Drops "[\s_-]+\d+$".
std::string freeVpnLocationWithoutNumber(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] >= '0' && s[end - 1] <= '9') --end;
  if (end == s.size()) return s;
  size_t cut = end;
  while (cut > 0 && (freeVpnLocationIsSpace(s[cut - 1]) || s[cut - 1] == '_' || s[cut - 1] == '-'))
    --cut;
  return cut == end ? s : s.substr(0, cut);
}

std::vector<std::string> freeVpnLocationSplitDots(const std::string& s) {
  std::vector<std::string> parts;
  const std::string_view dot = kFreeVpnLocationDot;
  size_t start = 0;
  for (size_t at = s.find(dot); at != std::string::npos; at = s.find(dot, start)) {
    parts.push_back(trimAscii(std::string_view(s).substr(start, at - start)));
    start = at + dot.size();
  }
  parts.push_back(trimAscii(std::string_view(s).substr(start)));
  return parts;
}

struct FreeVpnLocationFormat {
  bool formatted = false;
  std::string countryName, cityName, countryCode;
};

}  // namespace

std::optional<FreeVpnLocation> FreeVpnLocation::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const nlohmann::json* id = jsonMember(value, "city_id");
  if (!id || !id->is_number_integer()) return std::nullopt;
  if (id->is_number_unsigned()
          ? id->get<uint64_t>() > uint64_t(INT64_MAX) || id->get<uint64_t>() == 0
          : id->get<int64_t>() <= 0)
    return std::nullopt;
  const nlohmann::json* label = jsonMember(value, "label");
  if (!label || !label->is_string()) return std::nullopt;
  FreeVpnLocation l;
  l.cityId = id->get<int64_t>();
  l.label = label->get<std::string>();
  if (const nlohmann::json* c = jsonMember(value, "country_code"); c && c->is_string()) {
    if (isIsoCountry(c->get_ref<const std::string&>())) l.countryCode = c->get<std::string>();
  }
  const nlohmann::json* available = jsonMember(value, "available");
  l.available = available && available->is_boolean() && available->get<bool>();
  if (const nlohmann::json* c = jsonMember(value, "city_code"); c && c->is_string()) {
    const std::string code = lowerAscii(trimAscii(c->get<std::string>()));
    if (!code.empty()) l.cityCode = code;
  }
  if (!l.cityCode) l.cityCode = inferRuCityCode(l.label);
  return l;
}

std::vector<FreeVpnLocation> FreeVpnLocation::listFromJson(
    const nlohmann::json& input, const std::optional<std::string>& langCode) {
  const nlohmann::json& list = withinJsonDepth(input);
  std::vector<FreeVpnLocation> out;
  if (!list.is_array()) return out;
  for (const auto& entry : list)
    if (auto l = fromJson(entry)) out.push_back(std::move(*l));
  return formatLocations(std::move(out), langCode);
}

std::vector<FreeVpnLocation> FreeVpnLocation::formatLocations(
    std::vector<FreeVpnLocation> locations, const std::optional<std::string>& langCode) {
  if (locations.empty()) return locations;
  bool russian = false;
  if (langCode && !langCode->empty()) {
    russian = lowerAscii(*langCode).starts_with("ru");
  } else {
    for (const auto& l : locations)
      if (freeVpnLocationHasCyrillic(l.label)) russian = true;
  }

  std::vector<FreeVpnLocationFormat> formats;
  std::map<std::string, int> counts;
  auto keyOf = [](const FreeVpnLocationFormat& f) {
    return freeVpnLocationUtf8Lower(f.countryName) + "|" + freeVpnLocationUtf8Lower(f.cityName);
  };
  for (const auto& l : locations) {
    const std::string label = trimAscii(l.label);
    std::string own = trimAscii(l.countryCode);
    own = upperAscii(own);
    FreeVpnLocationFormat f;
    const auto code = freeVpnLocationCodeOf(label);
    const FreeCityName* city = code ? freeCityByCode(*code) : nullptr;
    if (city) {
      f.formatted = true;
      f.countryCode = own.empty() ? city->country : own;
      f.cityName = russian ? city->russian : city->english;
      const char* country = freeCountryTableName(f.countryCode, russian);
      f.countryName = country ? country : f.countryCode;
    } else if (label.find(kFreeVpnLocationDot) != std::string::npos) {
      const auto parts = freeVpnLocationSplitDots(label);
      f.formatted = true;
      f.countryName = parts[0];
      std::string rest;
      for (size_t i = 1; i < parts.size(); ++i) rest += (i > 1 ? " · " : "") + parts[i];
      f.cityName = trimAscii(freeVpnLocationWithoutNumber(rest));
      f.countryCode = own;
    }
    if (f.formatted) ++counts[keyOf(f)];
    formats.push_back(std::move(f));
  }

  std::map<std::string, int> running;
  std::vector<FreeVpnLocation> out;
  out.reserve(locations.size());
  for (size_t i = 0; i < locations.size(); ++i) {
    FreeVpnLocation l = locations[i];
    const FreeVpnLocationFormat& f = formats[i];
    if (f.formatted) {
      const std::string key = keyOf(f);
      std::string text = f.cityName;
      if (counts[key] > 1) text += " " + std::to_string(++running[key]);
      if (!f.countryName.empty()) text = f.countryName + " · " + text;
      if (!f.countryCode.empty()) l.countryCode = f.countryCode;
      if (!l.cityCode) l.cityCode = inferRuCityCode(locations[i].label);
      if (!l.cityCode) l.cityCode = inferRuCityCode(text);
      l.label = std::move(text);
    } else if (!l.cityCode) {
      l.cityCode = inferRuCityCode(l.label);
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::optional<std::string> FreeVpnLocation::inferRuCityCode(const std::string& input) {
  const std::string text = trimAscii(input);
  if (text.empty()) return std::nullopt;
  if (const auto code = freeVpnLocationCodeOf(text)) {
    if (*code == "mow" || *code == "msk") return "mow";
    if (*code == "led" || *code == "spb") return "led";
    if (*code == "ovb") return "ovb";
    if (*code == "kaz" || *code == "kzn") return "kaz";
  }
  const std::string lower = freeVpnLocationUtf8Lower(text);
  auto has = [&](const char* a, const char* b) {
    return lower.find(a) != std::string::npos || lower.find(b) != std::string::npos;
  };
  if (has("москв", "moscow")) return "mow";
  if (has("петербург", "petersburg")) return "led";
  if (has("новосибирск", "novosibirsk")) return "ovb";
  if (has("казан", "kazan")) return "kaz";
  return std::nullopt;
}

std::string freeCountryName(const std::string& countryCode,
                            const std::vector<TrafficPreset>& presets) {
  const std::string id = "country:" + countryCode;
  for (const auto& p : presets) {
    if (p.id == id) return p.localizedName(canonicalLanguageCode(Translations::language()));
  }
  const std::string key = "free_country_" + countryCode;
  std::string text = tr(key);
  return text == key ? countryCode : text;
}

std::optional<FreeVpnLocation> pickDefaultFreeExit(const FreeVpnCapabilities* capabilities,
                                                   int64_t entryCityId,
                                                   const std::vector<FreeVpnLocation>& exits) {
  if (exits.empty()) return std::nullopt;
  if (capabilities) {
    const auto& recommended = entryCityId != 0 ? capabilities->recommendedExitCityId
                                               : capabilities->recommendedSingleCityId;
    if (recommended) {
      for (const auto& e : exits)
        if (e.cityId == *recommended) return e;
    }
  }
  static constexpr std::array kPreferred = {"NL", "DE", "FI", "SE", "LV",
                                            "PL", "AT", "GB", "US", "SG"};
  for (const char* country : kPreferred) {
    for (const auto& e : exits)
      if (e.countryCode == country) return e;
  }
  return exits.front();
}

}  // namespace quelvo

/*
 * Builds the label a service is shown by. An external service gets its address, or else its
 * location text, and returns early without city, flag code or tariff. The others are named by
 * country, with a city only when a country name was found, and by the cleaned location text
 * otherwise.
 */
#include "models/service_location_label.h"

#include "localization/catalog_names.h"
#include "models/place_text.h"
#include "models/vpn_package_model.h"

namespace quelvo {
namespace {

CatalogNameEntries entries(const std::vector<LocalizedName>& names) {
  CatalogNameEntries out;
  out.reserve(names.size());
  for (const auto& n : names) out.emplace_back(n.lang, n.name);
  return out;
}

}  // namespace

// With city "Paris" and label "SHARED" this gives "Paris · SHARED".
std::optional<std::string> ServiceLocationLabel::detail() const {
  if (city && label) return *city + " \u00B7 " + *label;
  if (city) return city;
  return label;
}

std::string cleanLocationName(std::string_view text) { return cleanCityName(text); }

ServiceLocationLabel serviceLocationLabel(const ActiveService& service, std::string_view language) {
  ServiceLocationLabel out;
  if (service.access == "external" || service.billingMode == "external_justhost") {
    out.name = place_text::trimmed(service.ipv4.value_or(""));
    if (out.name.empty()) out.name = cleanLocationName(service.location);
    return out;
  }
  const std::string flag = place_text::trimmed(service.flag);
  // A flag of any other length leaves countryCode unset, and the country lookup below then runs
  // without a code.
  if (place_text::characters(flag) == 2) out.countryCode = lowerAscii(flag);
  std::optional<std::string_view> code;
  // This is a view into out.countryCode, which must not change before the lookup is done.
  if (out.countryCode) code = *out.countryCode;
  const auto country = localizedCatalogName(entries(service.countryNames), language, code);
  if (!country) {
    out.name = cleanLocationName(service.location);
  } else {
    out.name = *country;
    if (auto city = localizedCatalogName(entries(service.cityNames), language)) {
      std::string cleaned = cleanLocationName(*city);
      // The city is dropped when cleaning empties it or when it repeats the country, whatever the
      // case of its letters.
      if (!cleaned.empty() && !place_text::sameIgnoringCase(cleaned, out.name))
        out.city = std::move(cleaned);
    }
  }
  std::string label = place_text::trimmed(service.label);
  if (service.vpnTier == "shared" && label == "SHARED VPN") label = "SHARED";
  if (!label.empty()) out.label = std::move(label);
  return out;
}

std::vector<ServiceLocationLabel> serviceLocationLabels(
    const std::vector<ActiveServicePtr>& services, std::string_view language) {
  std::vector<ServiceLocationLabel> out;
  out.reserve(services.size());
  // Each pointer is dereferenced unchecked, so the list must not hold null.
  for (const auto& s : services) out.push_back(serviceLocationLabel(*s, language));
  return out;
}

}  // namespace quelvo

#pragma once
// The display label of an active service: localized country (or the address of an external
// server), city, flag code and tariff label.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/active_service.h"

namespace quelvo {

struct ServiceLocationLabel {
  std::string name;
  std::optional<std::string> city;
  std::optional<std::string> countryCode;
  std::optional<std::string> label;

  // City and label, those present, joined by " · "; none when neither is.
  std::optional<std::string> detail() const;
  bool operator==(const ServiceLocationLabel&) const = default;
};

// Trims a location text and cuts a trailing numeric variant ("de-fra-2" -> "de-fra").
std::string cleanLocationName(std::string_view text);

// One label per service, in the same order, for the interface language.
std::vector<ServiceLocationLabel> serviceLocationLabels(
    const std::vector<ActiveServicePtr>& services, std::string_view language);
ServiceLocationLabel serviceLocationLabel(const ActiveService& service, std::string_view language);

}  // namespace quelvo

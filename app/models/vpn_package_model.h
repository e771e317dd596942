#pragma once
// The location catalogue: countries, their purchasable packages and the cities the packages form.
// Plain immutable values; derived values are computed on each call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/pricing_model.h"
#include "models/record_json.h"

namespace quelvo {

// One localized name of a country, package or city.
struct VpnNameModel {
  std::string lang;
  std::string name;

  static VpnNameModel fromJson(const RecordJson& object);
  RecordJson toJson() const;
  bool operator==(const VpnNameModel&) const = default;
};

// Trims a place name and cuts a trailing numeric variant ("Frankfurt 2" -> "Frankfurt").
std::string cleanCityName(std::string_view text);

// One purchasable location package: one region of a country, usually one city.
struct VpnPackage {
  std::string id;
  std::vector<VpnNameModel> names;
  std::vector<Pricing> pricing;
  std::optional<std::string> location;
  std::optional<std::string> rawCityId;
  std::vector<VpnNameModel> cityNames;
  int64_t ready = 0;
  int64_t queue = 0;
  bool ruWarning = false;
  std::optional<std::string> ruReach;
  std::optional<std::string> probeUrl;

  static VpnPackage fromJson(const RecordJson& object);
  // Writes the derived city id and city names, never the raw ones.
  RecordJson toJson() const;

  std::string cityId() const;
  std::vector<VpnNameModel> displayCityNames() const;
  bool worksFromRussia() const;
  bool operator==(const VpnPackage&) const = default;
};

// A city of a country, built by VpnCountry::cities (never read from JSON).
struct VpnCity {
  std::string cityId;
  std::vector<VpnNameModel> names;
  std::vector<VpnPackage> packages;
  std::optional<std::string> defaultPackageId;

  std::optional<VpnPackage> defaultPackage() const;
  std::string displayName(std::string_view language) const;
};

// A catalogue country with its packages.
struct VpnCountry {
  std::string id;
  std::string flag;
  std::string mobilePriceGroup;
  std::optional<std::string> defaultPackageId;
  std::vector<VpnNameModel> names;
  std::vector<VpnPackage> packages;
  bool recommended = false;
  bool ruWarning = false;
  std::optional<std::string> ruReach;
  bool clientCountry = false;

  // Throws RecordTypeError with a text naming the member when a value has the wrong kind.
  static VpnCountry fromJson(const RecordJson& object);
  RecordJson toJson() const;

  std::vector<VpnCity> cities() const;
  bool hasCityChoice() const;
  std::optional<VpnPackage> defaultPackage() const;
  std::optional<VpnCity> defaultCity() const;
  bool isRussia() const;
  bool worksFromRussia() const;
  bool cityWorksFromRussia(const std::optional<VpnPackage>& package) const;
  std::string displayName(std::string_view language) const;
  bool operator==(const VpnCountry&) const = default;
};

// Every element of a catalogue answer's "data" list; throws RecordTypeError as fromJson does.
std::vector<VpnCountry> readVpnCountries(const RecordJson& list);

}  // namespace quelvo

#pragma once
// A service's subscription link for the outside proxy app "Happ": the link, its device limit, the
// hardware-bound devices that used it and the routes it offers. Read from the "data" of the
// backend's answer; "token", "sub_url" and the links are secrets of the account and never logged.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

struct HappHwidDevice {
  int64_t id = 0;
  std::string deviceOs;
  std::string osVersion;
  std::string deviceModel;
  std::optional<std::chrono::system_clock::time_point> lastSeenAt;

  static HappHwidDevice fromJson(const nlohmann::json& data);
  nlohmann::json toJson() const;
  // The model, else the OS, else "Device #<id>".
  std::string displayTitle() const;
  // "" without an OS; else the OS and, when known, its version.
  std::string osLabel() const;
  bool operator==(const HappHwidDevice&) const = default;
};

struct HappRoutesSummary {
  std::vector<std::string> entryCities;    // lower-case city codes
  std::vector<std::string> exitCountries;  // upper-case country codes
  int64_t totalRoutes = 0;

  // Throws std::invalid_argument when a list is neither an array nor null.
  static HappRoutesSummary fromJson(const nlohmann::json& data);
  nlohmann::json toJson() const;
  bool operator==(const HappRoutesSummary&) const = default;
};

struct HappSubLink {
  std::string serviceId;
  std::string token;
  int64_t tokenVersion = 1;
  std::string subUrl;
  std::string happUrl;
  std::string happDeeplink;
  bool multiRouteX2 = false;
  bool canUpgradeX2 = false;
  int64_t hwidLimit = 0;
  int64_t hwidUsed = 0;
  std::vector<HappHwidDevice> devices;
  std::optional<HappRoutesSummary> routesSummary;
  std::optional<std::string> upgradeCheckoutUrl;

  // Throws std::invalid_argument for an unreadable routes summary.
  static HappSubLink fromJson(const nlohmann::json& data);
  HappSubLink copyWith(std::vector<HappHwidDevice> devices, int64_t hwidUsed) const;
  bool operator==(const HappSubLink&) const = default;
};

}  // namespace quelvo

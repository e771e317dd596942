#pragma once
// The facts of a device that asks to be signed in, as the approving (signed-in) device sees them.
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

struct DeviceLinkInfo {
  std::string platform;
  std::string appVersion;
  std::string install;
  std::string deviceName;
  std::string ip;
  std::string status;  // "pending" while the link waits for a decision
  std::string city;
  std::string country;
  std::optional<std::chrono::system_clock::time_point> createdAt;
  std::string kind = "device";  // "login" or "device"
  std::vector<std::string> matchOptions;
  bool matchRequired = false;

  static DeviceLinkInfo fromJson(const nlohmann::json& value);

  bool isPending() const { return status == "pending"; }
  // The user must pick the number the other device shows.
  bool needsMatch() const { return kind == "login" && matchRequired && matchOptions.size() >= 2; }
  // City and country, the known ones joined with ", ".
  std::string place() const;
};

}  // namespace quelvo

#pragma once
// One signed-in session of the account (one per device or installation).
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace quelvo {

struct AccountSession {
  int64_t id = 0;
  bool current = false;  // the session of this device
  std::string loginMethod;
  std::string platform;
  std::string appVersion;
  std::string install;
  std::string deviceName;
  std::string ip;
  std::optional<std::chrono::system_clock::time_point> createdAt;
  std::optional<std::chrono::system_clock::time_point> lastSeenAt;

  static AccountSession fromJson(const nlohmann::json& value);
};

}  // namespace quelvo

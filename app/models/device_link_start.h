#pragma once
// The answer to a sign-in link's start: what the requesting device shows (code, match number, QR
// address) and how often and how long it polls.
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace quelvo {

inline constexpr auto kLoginApprovalDefaultLife = std::chrono::seconds(120);
inline constexpr auto kDeviceLinkDefaultLife = std::chrono::seconds(300);
inline constexpr auto kDeviceLinkDefaultInterval = std::chrono::seconds(2);
// Below these a page would poll or renew without pause.
inline constexpr auto kDeviceLinkMinInterval = std::chrono::seconds(1);
inline constexpr auto kDeviceLinkMinLife = std::chrono::seconds(10);

struct DeviceLinkStart {
  std::string linkId;
  std::string userCode;
  std::string verifyUrl;
  std::chrono::seconds expiresIn = kLoginApprovalDefaultLife;
  std::chrono::seconds interval = kDeviceLinkDefaultInterval;
  std::string matchCode;

  bool hasMatchCode() const { return !matchCode.empty(); }
};

// A reply's whole-second duration: a JSON number truncated toward zero, `fallback` when absent or
// null, nothing when it is not a number.
std::optional<std::chrono::seconds> deviceLinkSeconds(const nlohmann::json& data, const char* key,
                                                      std::chrono::seconds fallback);

}  // namespace quelvo

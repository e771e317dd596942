#pragma once
// The device error codes that the VPN engine and the connection check put at the start of a
// connect failure text, read back for the assistant's client state.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

inline constexpr std::array<std::string_view, 7> kOskelLocalFailureCodes = {
    "SYSTEM_EXTENSION_APP_LOCATION", "SYSTEM_EXTENSION_APPROVAL_REQUIRED", "SYSTEM_EXTENSION_ERROR",
    "VPN_PERMISSION_DENIED",         "KESTRIX_NATIVE_UNAVAILABLE",         "KESTRIX_START_DECLINED",
    "KESTRIX_DEVICE_KEY_UNAVAILABLE"};

// The first code, in the order above, that the trimmed text equals or begins with followed by ":".
std::optional<std::string> oskelLocalFailureCode(const std::optional<std::string>& text);

// Makes it the VPN engine's failure code reader (`myVpnConnectNeighbours().oskelLocalFailureCode`).
void installOskelLocalFailureCode();

}  // namespace quelvo

#pragma once

// The one application id: names the program, the data directory, the autostart entry, the
// channels "<app id>/..." and the keyring attribute.
namespace quelvo {
inline constexpr const char* kAppId = "com.quelvovpn.desktop";
}  // namespace quelvo

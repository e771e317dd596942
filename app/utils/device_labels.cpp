/*
 * Maps device codes to display names through two fixed tables that share one case-insensitive
 * search. The tables stay separate because a code is looked up as either a platform or an install
 * channel.
 */
#include "utils/device_labels.h"

#include <array>
#include <utility>

#include "models/lenient_text.h"

namespace quelvo {
namespace {

using DeviceLabelRow = std::pair<std::string_view, std::string_view>;

// The scan is linear and the first match wins. Only the code is lowered, so table keys must be
// written in lower case or they never match: "IOS" becomes "ios" and gives "iOS".
template <std::size_t N>
std::string lookUp(const std::array<DeviceLabelRow, N>& table, std::string_view code) {
  const std::string lower = lowerAscii(code);
  for (const auto& [known, label] : table)
    if (lower == known) return std::string(label);
  // Returns the original code, not the lowered copy, so an unlisted "Tizen" keeps its capital.
  return std::string(code);
}

constexpr std::array<DeviceLabelRow, 9> kInstallLabels{{{"appstore", "App Store"},
                                                        {"testflight", "TestFlight"},
                                                        {"simulator", "Simulator"},
                                                        {"dmg", "DMG"},
                                                        {"play", "Google Play"},
                                                        {"amazon", "Amazon Appstore"},
                                                        {"apk", "APK"},
                                                        {"setup", "Installer"},
                                                        {"linux", "Linux"}}};

// The array size must follow the rows: too many fail to compile, too few leave empty pairs at the
// end.
constexpr std::array<DeviceLabelRow, 7> kPlatformLabels{{{"ios", "iOS"},
                                                         {"android", "Android"},
                                                         {"macos", "macOS"},
                                                         {"windows", "Windows"},
                                                         {"linux", "Linux"},
                                                         {"tvos", "Apple TV"},
                                                         {"androidtv", "Android TV"}}};

}  // namespace

std::string platformLabel(std::string_view code) { return lookUp(kPlatformLabels, code); }
std::string installLabel(std::string_view code) { return lookUp(kInstallLabels, code); }

}  // namespace quelvo

#pragma once
// The application's entry: prepares the process-wide services in their fixed order, awaits the
// short restores (each bounded, so a hanging one never leaves the process without a window) and
// starts the root view tree, whose start gate then runs the start steps.
#include <chrono>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "widgets/widget.h"

namespace quelvo {

inline constexpr auto kRestoreLimit = std::chrono::seconds(4);
inline constexpr auto kTranslationsLimit = std::chrono::seconds(3);
inline constexpr auto kClientIdentityLimit = std::chrono::seconds(1);
inline constexpr auto kDaemonProtocolsLimit = std::chrono::seconds(3);
inline constexpr const char* kArabicFontLicenseAsset = "fonts/noto-sans-arabic/OFL.txt";

// Completes once the root view tree runs.
Task<void> appMain(std::vector<std::string> args);
// The root view tree: the translation scope around the start gate with the root object.
Widget rootViewTree();

}  // namespace quelvo

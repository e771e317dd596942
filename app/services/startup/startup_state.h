#pragma once
// The values the entry, the start steps, the start gate and the tray share for the life of the
// process.
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"

namespace quelvo {

// The entry arguments (program name dropped); empty until the entry stores them.
std::vector<std::string>& desktopLaunchArgs();
// Short texts of failures that happened before the start steps could report them.
std::vector<std::string>& bootFailures();
// The preferences repair's note, when it repaired something.
std::optional<std::string>& prefsRepairNote();
// The running start step ("" before the first one, "done" at the end).
std::string& startupStepName();
// The language the interface starts in when the translations could not be initialised.
std::optional<std::string>& startLanguage();
// Listeners installed by the start that live as long as the process.
void keepForProcess(Subscription subscription);

void resetStartupStateForTest();

}  // namespace quelvo

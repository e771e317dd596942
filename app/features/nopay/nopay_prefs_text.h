#pragma once
// The trial's small remembered texts in the app's preferences, read and written best effort.
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

// The text stored under `key`; none when it is missing, empty or cannot be read.
Task<std::optional<std::string>> nopayPrefsText(const char* key);
// Stores the text, or removes the key for none; a failed write leaves it as it was.
Task<void> nopayPrefsPut(const char* key, std::optional<std::string> text);

}  // namespace quelvo

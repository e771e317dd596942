#pragma once
// Makes sure, once at start and before anything else reads preferences, that Prefs can be
// opened at all: an unreadable file that no backup could replace is moved aside and the
// preferences start empty. The note says what happened; the boot report sends it.

#include <chrono>
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

constexpr auto kPrefsOpenLimit = std::chrono::seconds(3);

class PrefsRepair {
 public:
  // None when the preferences opened normally (or the open is still running after 3 s);
  // otherwise "prefs_restored_from_backup: ...", "prefs_reset: ...",
  // "prefs_reset_failed: ...", "prefs_unreadable_no_file: ..." or "prefs_repair_failed: ...".
  static Task<std::optional<std::string>> ensureReadable();
  static const std::optional<std::string>& note();
};

}  // namespace quelvo

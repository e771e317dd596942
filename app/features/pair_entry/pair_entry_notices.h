#pragma once
// What the cached entry options of an exit say to the user: the home notice and the server
// settings line. Pure functions of the options and the time.
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "models/pair_entry.h"

namespace quelvo {

// The member's name goes into dismissal keys and impression reasons.
enum class PairEntryNotice {
  switching,
  provisioning,
  trialPending,
  trial,
  trialRemind,
  trialLastDay,
  freeEntry,
  freeSwitching,
  grace,
  directFallback
};
std::string pairEntryNoticeName(PairEntryNotice notice);
// Only the trial's three stages and the free entry can be closed.
bool pairEntryNoticeDismissable(PairEntryNotice notice);

enum class PairEntrySettingsLine { switching, trial, paid, free, legacyFree };

std::optional<PairEntryNotice> pairEntryNoticeFor(const EntryOptions& options, WallTime now);
std::optional<PairEntrySettingsLine> pairEntrySettingsLineFor(const EntryOptions* options);

}  // namespace quelvo

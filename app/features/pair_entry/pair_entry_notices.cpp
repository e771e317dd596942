/*
 * Decides which home notice and which settings line an exit's entry options call for, if any. Both
 * decisions test a switch in preparation first, then give nothing for options that are not enabled
 * or have no current entry, and only then look at the entry itself. Nothing is kept between calls,
 * so the caller has to ask again as time passes for a trial to move on to its reminders.
 */
#include "features/pair_entry/pair_entry_notices.h"

#include "models/wire_name_table.h"

namespace quelvo {

namespace {

// An entry without trial data keeps the plain trial notice. Otherwise the days left choose: 0
// gives the last day, 1 to 3 the reminder, 4 or more the plain trial.
PairEntryNotice pairEntryTrialNotice(const CurrentEntry& entry, WallTime now) {
  if (!entry.trial) return PairEntryNotice::trial;
  const int64_t days = entry.trial->daysLeft(now);
  if (days < 1) return PairEntryNotice::trialLastDay;
  if (days <= 3) return PairEntryNotice::trialRemind;
  return PairEntryNotice::trial;
}

}  // namespace

std::string pairEntryNoticeName(PairEntryNotice notice) {
  // The names follow the order of the enum, so a member added or moved there has to be added or
  // moved here too.
  static constexpr MemberNames<10> kNames{
      "switching",    "provisioning", "trialPending",  "trial", "trialRemind",
      "trialLastDay", "freeEntry",    "freeSwitching", "grace", "directFallback"};
  return std::string(memberName(kNames, notice, "unknown"));
}

bool pairEntryNoticeDismissable(PairEntryNotice notice) {
  return notice == PairEntryNotice::trial || notice == PairEntryNotice::trialRemind ||
         notice == PairEntryNotice::trialLastDay || notice == PairEntryNotice::freeEntry;
}

std::optional<PairEntryNotice> pairEntryNoticeFor(const EntryOptions& options, WallTime now) {
  // Tested before `enabled` and the current entry, so a switch in preparation shows even when the
  // exit has neither.
  if (options.entrySwitch && options.entrySwitch->state == EntrySwitchState::preparing)
    return PairEntryNotice::switching;
  if (!options.enabled || !options.currentEntry) return std::nullopt;
  const CurrentEntry& entry = *options.currentEntry;
  switch (entry.state) {
    case EntryState::provisioning:
      return PairEntryNotice::provisioning;
    case EntryState::trialPending:
      return PairEntryNotice::trialPending;
    case EntryState::awaitingPayment:
      // Waiting for payment counts as a trial stage only with trial data, while the trial state
      // below shows its notice without it too.
      if (!entry.trial) return std::nullopt;
      return pairEntryTrialNotice(entry, now);
    case EntryState::trial:
      return pairEntryTrialNotice(entry, now);
    case EntryState::freeSwitching:
      return PairEntryNotice::freeSwitching;
    case EntryState::grace:
      return PairEntryNotice::grace;
    case EntryState::freeEntry:
      return PairEntryNotice::freeEntry;
    case EntryState::directFallback:
      return PairEntryNotice::directFallback;
    case EntryState::active:
      // An active entry is worth a notice only when it is free for a limited time; a paid one in
      // normal use says nothing.
      if (entry.kind == EntryKind::free && !entry.freeForever) return PairEntryNotice::freeEntry;
      return std::nullopt;
    case EntryState::preparing:
    case EntryState::stopped:
    case EntryState::canceled:
    case EntryState::unknown:
      return std::nullopt;
  }
  // The switch has no default label, so a compiler can point out a state added later. This return
  // covers a value that no case names.
  return std::nullopt;
}

std::optional<PairEntrySettingsLine> pairEntrySettingsLineFor(const EntryOptions* options) {
  if (options == nullptr) return std::nullopt;
  if (options->entrySwitch && options->entrySwitch->state == EntrySwitchState::preparing)
    return PairEntrySettingsLine::switching;
  if (!options->currentEntry || !options->enabled) return std::nullopt;
  const CurrentEntry& entry = *options->currentEntry;
  // Tested before the state, so such an entry keeps this line even in a state that would give the
  // trial or free line below.
  if (entry.kind == EntryKind::legacyFree || entry.freeForever)
    return PairEntrySettingsLine::legacyFree;
  const bool trialState = entry.state == EntryState::trialPending ||
                          entry.state == EntryState::awaitingPayment ||
                          entry.state == EntryState::trial;
  // A trial state without trial data matches none of the later checks either and ends with no
  // line.
  if (trialState && entry.trial) return PairEntrySettingsLine::trial;
  if (entry.state == EntryState::freeSwitching || entry.state == EntryState::freeEntry)
    return PairEntrySettingsLine::free;
  if (entry.state == EntryState::active) {
    if (entry.kind == EntryKind::free) return PairEntrySettingsLine::free;
    if (entry.kind == EntryKind::personal || entry.kind == EntryKind::shared)
      return PairEntrySettingsLine::paid;
  }
  return std::nullopt;
}

}  // namespace quelvo

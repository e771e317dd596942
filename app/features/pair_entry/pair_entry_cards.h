#pragma once
// The pair entry's card on home: what the exit's domestic entry does now (a switch, its set-up, a
// trial with its reminders, a free entry, a grace period, the fall-back to a direct exit), with
// the choice page behind its button. The texts, tone and bar are pure functions of the notice and
// the options, so they are checked without a view.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/pair_entry/pair_entry_notices.h"
#include "foundation/scheduler.h"
#include "models/pair_entry.h"
#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

inline constexpr double kPairEntryCardMaxWidth = 420;

enum class PairEntryCardTone { accent, warning, positive };
enum class PairEntryCardBar { none, moving, full };

// Translated texts; the button only for notices that have one.
struct PairEntryCardTexts {
  std::string title;
  std::string body;
  std::optional<std::string> button;
};

// "pe_remind_today" below 1, "pe_remind_tomorrow" at 1, else "pe_remind_days." and the plural
// form of the days in the language among one, few, many and other (zero and two for Arabic).
std::string pairEntryReminderKey(int64_t daysLeft, std::string_view language);
// The current entry's speed limit, else the free option's, else 10.
int64_t pairEntrySpeedLimit(const EntryOptions& options);
// language: the interface language (plural forms); dateLocale: the locale dates are shown in.
PairEntryCardTexts pairEntryCardTexts(PairEntryNotice notice, const EntryOptions& options,
                                      WallTime now, std::string_view language,
                                      std::string_view dateLocale);
PairEntryCardTone pairEntryCardTone(PairEntryNotice notice);
// Moving for the switch, the set-up and the switch to the free entry; full once the switch left
// its preparation.
PairEntryCardBar pairEntryCardBar(PairEntryNotice notice, const EntryOptions& options);

struct PairEntryHomeCardArgs {
  PairEntryNotice notice = PairEntryNotice::switching;
  std::shared_ptr<const EntryOptions> options;  // never null
  WallTime now;
  std::function<void()> onAction;
  std::function<void()> onDismiss;  // none: no close control
  bool compact = false;             // no body, a smaller button and spacing
};

// The full-width pill of the entry's views: the accent gradient with an action, a disabled look
// without one; one line cut with an ellipsis, corners of half the height.
Widget PairEntryPillButton(Key key, std::string label, std::function<void()> onPressed,
                           double height);

// Keyed "pair-entry-card", reported once shown ("pair_entry_" and the notice's name).
Widget PairEntryHomeCard(PairEntryHomeCardArgs args);

}  // namespace quelvo

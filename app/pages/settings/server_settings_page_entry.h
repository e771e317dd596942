#pragma once
// The entry line of a settings page of a domestic entry the backend set up by itself: what the
// paired exit's entry is now (a trial until a date, a free entry with its speed, a paid one until
// a date, a legacy free one), and for a trial or a free entry the way to the choice of kind.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/pair_entry/pair_entry_notices.h"
#include "foundation/lifetime.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/pair_entry.h"
#include "widgets/element.h"

namespace quelvo {

// None unless the service is an automatic pair entry naming its exit; else the exit's cached
// options.
std::shared_ptr<const EntryOptions> _entryOptions(const ActiveService& service);
// None when the page shows the renewal date instead; dateLocale: the page's service-date locale.
std::optional<std::string> _entryStatusText(const EntryOptions* options,
                                            const std::string& dateLocale);
// A trial or a free entry may choose another kind.
bool entryChoiceOffered(const EntryOptions* options);
// The "pe_trial_button" text button (key "pair-entry-choose-kind"), or nothing.
Widget _entryStatusActions(const EntryOptions* options, std::function<void()> onChoose);
// The choice page for the exit's cached options (nothing without them), and a forced refresh of
// the exit once it closed; `mounted`: the settings page is still shown.
Task<void> _openEntryChoice(BuildContext* context, ActiveServicePtr service,
                            std::function<bool()> mounted);

// A VPN of the user's own that does not renew by itself, or whose payment failed: its page offers
// the renewal (what the home row's "Expires in" and "Payment issue" tags call for).
bool serverSettingsRenewalOffered(const ActiveService& service, WallTime now);
// Row 7, centred: an external server's billing line, else the entry line followed by its action,
// else "expire_date" and the renewal date, followed by "renewal_page_title" (key
// "server-settings-renew", running onRenew) when the renewal is offered. onChoose runs
// `_openEntryChoice`.
Widget serverSettingsStatusRow(BuildContext& context, const ActiveService& service,
                               std::function<void()> onChoose, std::function<void()> onRenew);

}  // namespace quelvo

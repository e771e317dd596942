#pragma once
// The icons of inbox entries, shared by the cards, the notice sheets and the popup.
#include <optional>
#include <string>

#include "services/announcements/inbox_entry.h"
#include "services/notifications/notification_settings.h"
#include "widgets/app_icons.h"
#include "widgets/text.h"

namespace quelvo {

// An announcement kind's icon: news, release, maintenance, promo, reminder, else the megaphone.
IconData inboxIconFor(const std::string& kind);
IconData inboxEntryIcon(const std::optional<IconData>& announcement,
                        std::optional<ReminderCategory> reminder,
                        const std::optional<std::string>& serverCategory);
IconData inboxEntryIcon(const InboxEntry& entry);
IconData inboxFilterIcon(InboxFilter filter);

}  // namespace quelvo

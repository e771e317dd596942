#pragma once
// The icons of inbox entries, shared by the cards, the notice sheets and the popup.
#include <optional>
#include <string>

#include "services/announcements/inbox_entry.h"
#include "services/notifications/notification_settings.h"
#include "widgets/text.h"

namespace quelvo {

namespace InboxIcons {
inline const IconData megaphone{0xef49}, rocket{0xeb9b}, wrench{0xe869}, priceTag{0xe54e},
    alarm{0xe855}, inboxTray{0xe156}, vpnLock{0xe62f}, creditCard{0xe870}, lightBulb{0xe0f0},
    flag{0xe153}, emptyBell{0xe7f5}, bell{0xe7f4}, doubleTick{0xe877}, restore{0xe929}, eye{0xe8f4};
}  // namespace InboxIcons

// An announcement kind's icon: news, release, maintenance, promo, reminder, else the megaphone.
IconData inboxIconFor(const std::string& kind);
IconData inboxEntryIcon(const std::optional<IconData>& announcement,
                        std::optional<ReminderCategory> reminder,
                        const std::optional<std::string>& serverCategory);
IconData inboxEntryIcon(const InboxEntry& entry);
IconData inboxFilterIcon(InboxFilter filter);

}  // namespace quelvo

#pragma once
// The icons of inbox entries, shared by the cards, the notice sheets and the popup.
#include <optional>
#include <string>

#include "services/announcements/inbox_entry.h"
#include "services/notifications/notification_settings.h"
#include "widgets/app_icons.h"
#include "widgets/text.h"

namespace quelvo {

namespace InboxIcons {
inline const IconData megaphone = app_icons::megaphone, rocket = app_icons::rocket,
                      wrench = app_icons::repair, priceTag = app_icons::tag,
                      alarm = app_icons::alarm, inboxTray = app_icons::inbox,
                      vpnLock = app_icons::vpnLock, creditCard = app_icons::creditCard,
                      lightBulb = app_icons::lightBulb, flag = app_icons::flag,
                      emptyBell = app_icons::notificationsNone, bell = app_icons::bell,
                      doubleTick = app_icons::doneAll, restore = app_icons::restore,
                      eye = Icons::visibility;
}  // namespace InboxIcons

// An announcement kind's icon: news, release, maintenance, promo, reminder, else the megaphone.
IconData inboxIconFor(const std::string& kind);
IconData inboxEntryIcon(const std::optional<IconData>& announcement,
                        std::optional<ReminderCategory> reminder,
                        const std::optional<std::string>& serverCategory);
IconData inboxEntryIcon(const InboxEntry& entry);
IconData inboxFilterIcon(InboxFilter filter);

}  // namespace quelvo

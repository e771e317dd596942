#include "widgets/announcements/inbox_icons.h"

namespace quelvo {

IconData inboxIconFor(const std::string& kind) {
  if (kind == "release") return InboxIcons::rocket;
  if (kind == "maintenance") return InboxIcons::wrench;
  if (kind == "promo") return InboxIcons::priceTag;
  if (kind == "reminder") return InboxIcons::alarm;
  return InboxIcons::megaphone;
}

IconData inboxEntryIcon(const std::optional<IconData>& announcement,
                        std::optional<ReminderCategory> reminder,
                        const std::optional<std::string>& serverCategory) {
  if (announcement) return *announcement;
  // A reminder reads as the server category of its name.
  const std::optional<std::string> category =
      reminder ? std::optional<std::string>(reminderCategoryName(*reminder)) : serverCategory;
  if (category) {
    const std::string& c = *category;
    if (c == "checkout") return InboxIcons::creditCard;
    if (c == "renewal") return InboxIcons::vpnLock;
    if (c == "onboarding") return InboxIcons::flag;
    if (c == "reengagement") return InboxIcons::lightBulb;
    if (c == "announcement") return InboxIcons::megaphone;
  }
  return InboxIcons::emptyBell;
}

IconData inboxEntryIcon(const InboxEntry& entry) {
  if (const auto& a = entry.announcementItem()) return inboxIconFor(a->kind);
  if (const auto& r = entry.reminderItem()) return inboxEntryIcon(std::nullopt, r->category, {});
  const auto& n = entry.notificationItem();
  return inboxEntryIcon(std::nullopt, std::nullopt,
                        n ? std::optional<std::string>(n->category) : std::nullopt);
}

IconData inboxFilterIcon(InboxFilter filter) {
  switch (filter) {
    case InboxFilter::all:
      return InboxIcons::inboxTray;
    case InboxFilter::news:
      return InboxIcons::megaphone;
    case InboxFilter::services:
      return InboxIcons::vpnLock;
    case InboxFilter::payment:
      return InboxIcons::creditCard;
    case InboxFilter::tips:
      return InboxIcons::lightBulb;
  }
  return InboxIcons::inboxTray;
}

}  // namespace quelvo

/*
 * Picks icons by comparing strings and enum values, with no state. An entry holding an
 * announcement is resolved by its kind, while reminders and server notifications share the
 * three-argument overload and so one table of category names. A kind or category unknown here
 * still gets a general icon, so new server values don't leave a card without one.
 */
#include "widgets/announcements/inbox_icons.h"

namespace quelvo {

IconData inboxIconFor(const std::string& kind) {
  if (kind == "release") return app_icons::rocket;
  if (kind == "maintenance") return app_icons::repair;
  if (kind == "promo") return app_icons::tag;
  if (kind == "reminder") return app_icons::alarm;
  return app_icons::megaphone;
}

// The first argument present wins: with a reminder given, the server category is ignored, even if
// the reminder's name matches no case and ends at the general icon.
IconData inboxEntryIcon(const std::optional<IconData>& announcement,
                        std::optional<ReminderCategory> reminder,
                        const std::optional<std::string>& serverCategory) {
  if (announcement) return *announcement;
  // A reminder reads as the server category of its name.
  const std::optional<std::string> category =
      reminder ? std::optional<std::string>(reminderCategoryName(*reminder)) : serverCategory;
  if (category) {
    const std::string& c = *category;
    if (c == "checkout") return app_icons::creditCard;
    if (c == "renewal") return app_icons::vpnLock;
    if (c == "onboarding") return app_icons::flag;
    if (c == "reengagement") return app_icons::lightBulb;
    if (c == "announcement") return app_icons::megaphone;
  }
  return app_icons::notificationsNone;
}

// An entry that holds none of the three items passes no category and gets the general icon.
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
      return app_icons::inbox;
    case InboxFilter::news:
      return app_icons::megaphone;
    case InboxFilter::services:
      return app_icons::vpnLock;
    case InboxFilter::payment:
      return app_icons::creditCard;
    case InboxFilter::tips:
      return app_icons::lightBulb;
  }
  // Reached by a value that matches no case. The switch has no default, which lets a compiler warn
  // about an enumerator left out.
  return app_icons::inbox;
}

}  // namespace quelvo

/*
 * Gives the inbox page one shape for three kinds of item. A factory fills one of three optionals,
 * and the methods ask them in turn, announcement, then server notification, then reminder, and
 * answer from the one that is set. Filtering goes by kind for announcements and by category for
 * the other two, while hiding is passed to the store that owns the item.
 */
#include "services/announcements/inbox_entry.h"

#include <utility>

#include "models/wire_name_table.h"
#include "services/announcements/announcements.h"
#include "services/notifications/reminder_log.h"

namespace quelvo {
namespace {

// Same order as the InboxFilter members; a new chip needs its name here too. The payment chip gets
// the key "inbox_filter_payment".
constexpr MemberNames<5> kFilterNames{"all", "news", "services", "payment", "tips"};

}  // namespace

std::string InboxFilterCopy::label(InboxFilter filter) {
  return "inbox_filter_" + std::string(memberName(kFilterNames, filter, "all"));
}

bool InboxFilterCopy::matchesServerCategory(InboxFilter filter,
                                            const std::optional<std::string>& category) {
  if (filter == InboxFilter::all) return true;
  if (!category) return false;
  const std::string& c = *category;
  switch (filter) {
    case InboxFilter::news:
      return c == "announcement";
    case InboxFilter::services:
      return c == "renewal";
    case InboxFilter::payment:
      return c == "checkout";
    case InboxFilter::tips:
      return c == "onboarding" || c == "reengagement";
    // Answered above already; listed so that the switch covers the whole enum.
    case InboxFilter::all:
      return true;
  }
  return false;
}

InboxEntry InboxEntry::announcement(Announcement a) {
  InboxEntry e;
  e.announcement_ = std::move(a);
  return e;
}

InboxEntry InboxEntry::reminder(LoggedReminder r) {
  InboxEntry e;
  e.reminder_ = std::move(r);
  return e;
}

InboxEntry InboxEntry::notification(ServerNotification n) {
  InboxEntry e;
  e.notification_ = std::move(n);
  return e;
}

// The prefix keeps equal ids of different kinds apart: announcement 7 is "announcement:7", server
// notification 7 is "push:7".
std::string InboxEntry::identity() const {
  if (announcement_) return "announcement:" + std::to_string(announcement_->id);
  if (notification_) return "push:" + std::to_string(notification_->id);
  return "local:" + std::to_string(reminder_ ? reminder_->id : 0);
}

bool InboxEntry::isUnread() const {
  if (announcement_) return !announcement_->readAt;
  if (notification_) return !notification_->readAt;
  return reminder_ && !reminder_->readAt;
}

bool InboxEntry::matches(InboxFilter filter) const {
  if (announcement_) return filter == InboxFilter::all || filter == InboxFilter::news;
  if (notification_) return InboxFilterCopy::matchesServerCategory(filter, notification_->category);
  if (!reminder_) return false;
  switch (filter) {
    case InboxFilter::all:
      return true;
    case InboxFilter::news:
      return false;
    case InboxFilter::services:
      return reminder_->category == ReminderCategory::renewal;
    case InboxFilter::payment:
      return reminder_->category == ReminderCategory::checkout;
    case InboxFilter::tips:
      return reminder_->category == ReminderCategory::onboarding ||
             reminder_->category == ReminderCategory::reengagement;
  }
  return false;
}

InboxTime InboxEntry::time() const {
  if (announcement_) return announcement_->published;
  if (notification_) return notification_->created;
  return reminder_ ? reminder_->firesAt : InboxTime{};
}

// Returns a reference into this entry, valid only while the entry lives and is not assigned to.
// The entry must come from one of the factories, since reminder_ is dereferenced when the other
// two are empty.
const std::string& InboxEntry::title() const {
  if (announcement_) return announcement_->title;
  if (notification_) return notification_->title;
  return reminder_->title;
}

const std::string& InboxEntry::body() const {
  if (announcement_) return announcement_->body;
  if (notification_) return notification_->body;
  return reminder_->body;
}

Task<bool> InboxEntry::setHidden(bool hidden) const {
  // The item is handed over as a copy, so the feed's task does not depend on this entry.
  if (announcement_) return Announcements::setHidden(*announcement_, hidden);
  if (notification_) return ServerNotifications::setHidden(*notification_, hidden);
  return ReminderLog::setHidden(*reminder_, hidden);
}

}  // namespace quelvo

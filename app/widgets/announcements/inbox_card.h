#pragma once
// One inbox entry as a card: icon tile, title (bold while unread), hide or restore button, the
// unread dot, a two-line preview without markdown marks and the entry's time.
#include <functional>
#include <string>

#include "services/announcements/inbox_entry.h"
#include "widgets/element.h"

namespace quelvo {

struct InboxCardOptions {
  InboxEntry entry;
  std::function<void()> onTap;
  std::function<void()> onHide;  // hide in normal mode, restore in hidden mode
  bool busy = false;
  bool hiddenMode = false;
};

Widget InboxCard(InboxCardOptions options);

// The body without "#", "*", "`" and "_", line breaks as blanks, trimmed.
std::string inboxCardPreview(const std::string& body);
// "Mar 5, 14:07" in English: the abbreviated month and day, then hours and minutes.
std::string inboxCardWhen(InboxTime time, const std::string& language,
                          const std::string& timeZone = {});
// "inbox-hide-<identity>" or "inbox-restore-<identity>".
std::string inboxCardHideKey(const InboxEntry& entry, bool hiddenMode);

}  // namespace quelvo

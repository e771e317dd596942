#pragma once
// Opening an inbox entry: an announcement with its offer; a server notification marked read, then
// its offer or its text; a reminder marked read, then its text.
#include "foundation/task.h"
#include "services/announcements/inbox_entry.h"
#include "widgets/element.h"

namespace quelvo {

// Completes when the sheet it opened is closed.
Task<void> openInboxEntry(BuildContext* context, Alive alive, InboxEntry entry);

}  // namespace quelvo

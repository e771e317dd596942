#pragma once
// The inbox's mark-all-read button: full width, enabled only with unread entries and no run in
// flight, a spinner and the working label (announced as a live region) while it runs.
#include <functional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kInboxMarkAllKey = "inbox-mark-all-read";

struct InboxMarkAllButtonOptions {
  std::string label;
  std::string workingLabel;
  bool hasUnread = false;
  bool working = false;
  std::function<void()> onPressed;
};

Widget InboxMarkAllButton(InboxMarkAllButtonOptions options);

}  // namespace quelvo

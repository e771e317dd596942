#pragma once
// The one bottom sheet every notice opens in: the shared frame, the sheet of an announcement or a
// plain notice with its buttons, and the button of one notice action.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/announcement.h"
#include "services/checkout_action.h"
#include "widgets/element.h"

namespace quelvo {

// Receives the sheet's context and its liveness once the sheet closed.
using NoticeSheetTap = std::function<void(BuildContext*, Alive)>;

inline constexpr double kNotificationSheetMaxHeight = 0.9;

// Rounded top corners with a thin outline, the drag handle and the scrolling content, at most
// 90 % of the window's height.
Widget NotificationSheet(Widget content);

struct AnnouncementSheetOptions {
  Announcement announcement;
  std::vector<NoticeSheetAction> actions;
  std::string actionLabel;
  NoticeSheetTap action;
  // Cleared when the sheet closes, so no tap pops what lies beneath it.
  std::shared_ptr<bool> open = std::make_shared<bool>(true);
};

// Icon and date, title, body, then the action-label button, the actions or the call to action.
Widget AnnouncementSheet(AnnouncementSheetOptions options);

// Full width, 50 high, filled when primary, else outlined; the label on one line, scaled to fit.
// A tap closes the sheet (when still open), then runs the action.
Widget NoticeActionButton(NoticeSheetAction action, bool primary,
                          std::shared_ptr<bool> open = nullptr);

// The sheet's date line: month in full, day and year ("March 5, 2025" in English).
std::string noticeSheetDate(InboxTime time, const std::string& language,
                            const std::string& timeZone = {});

}  // namespace quelvo

#pragma once
// The once-per-account popup announcement over home: its icon and a close cross, title, a body of
// at most 8 lines, the call to action (or "got it") and the personal-plan alternative.
#include <memory>

#include "foundation/task.h"
#include "models/announcement.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr int kAnnouncementPopupBodyLines = 8;

struct AnnouncementPopupOptions {
  Announcement announcement;
  std::shared_ptr<bool> open = std::make_shared<bool>(true);
};
Widget AnnouncementPopup(AnnouncementPopupOptions options);

class Route;

// Shows the due popup, if any, on the root navigator, and only while `over` (when given) is the
// current route; completes when the dialog closes.
Task<void> maybeShowAnnouncementPopup(std::weak_ptr<Route> over = {});

}  // namespace quelvo

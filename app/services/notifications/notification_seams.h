#pragma once
// The notices' neighbours that come later in the build: each answers "not handled" until its
// module installs it.
#include <string>

#include "foundation/task.h"
#include "utils/seam.h"

namespace quelvo {

struct NotificationSeams {
  // The change-IP target of a site link ("auto" or a service id); true when it handled the link.
  Seam<Task<bool>(std::string)> openChangeIpFromLink;

  NotificationSeams();
  static void resetForTest();
};
NotificationSeams& notificationSeams();

}  // namespace quelvo

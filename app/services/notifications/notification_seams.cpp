#include "services/notifications/notification_seams.h"

#include <memory>

namespace quelvo {
namespace {

std::unique_ptr<NotificationSeams>& notificationSeamsSlot() {
  static std::unique_ptr<NotificationSeams> seams;
  return seams;
}

Task<bool> notificationSeamsNotHandled(std::string) { co_return false; }

}  // namespace

NotificationSeams::NotificationSeams()
    : openChangeIpFromLink("openChangeIpFromLink", notificationSeamsNotHandled) {}

void NotificationSeams::resetForTest() {
  notificationSeamsSlot() = std::make_unique<NotificationSeams>();
}

NotificationSeams& notificationSeams() {
  auto& seams = notificationSeamsSlot();
  if (!seams) seams = std::make_unique<NotificationSeams>();
  return *seams;
}

}  // namespace quelvo

/*
 * Keeps one process-wide set of replaceable hooks; openChangeIpFromLink answers false until
 * another function is put in its place, and a test can renew the set.
 */
#include "services/notifications/notification_seams.h"

#include <memory>

#include "utils/process_instance.h"

namespace quelvo {
namespace {

Task<bool> notificationSeamsNotHandled(std::string) { co_return false; }

}  // namespace

NotificationSeams::NotificationSeams()
    : openChangeIpFromLink("openChangeIpFromLink", notificationSeamsNotHandled) {}

void NotificationSeams::resetForTest() { renewProcessInstance<NotificationSeams>(); }

NotificationSeams& notificationSeams() { return processInstance<NotificationSeams>(); }

}  // namespace quelvo

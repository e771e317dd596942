#pragma once
// The free page's notification condition reads and writes the owner's stored notification
// settings, asks the local notifier for the permission and registers for push.
namespace quelvo {

void installFreeNotificationSettings();

}  // namespace quelvo

/*
 * Declares a factory that returns the notification service as a shared pointer, and a registration
 * function taking the registrar.
 */
#pragma once
// libnotify behind DesktopNotifications.
#include <memory>

#include "channels/plugin_registry.h"
#include "platform/desktop_notifications.h"

namespace quelvo::desktop {

std::shared_ptr<DesktopNotifications> makeLibnotifyNotifications();
void registerDesktopNotifications(PluginRegistrar& registrar);

}  // namespace quelvo::desktop

#pragma once
// The notifications subsystem's place among its neighbours: the owner capture of split routing,
// the settings hub's badge, the push hooks of the session and the start-up's push registration.
namespace quelvo {

void installNotifications();

}  // namespace quelvo

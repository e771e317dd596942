#pragma once
// The change-IP action of a link: a service id is queued as it stands; "auto" picks the
// customer's one service, or asks which one when there are several.
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "utils/app_routes.h"

namespace quelvo {

// True when the link was handled (queued, or the choice was closed), false when it could not be
// (signed out, no services, no root view), so the caller may open the link elsewhere.
Task<bool> openChangeIpFromLink(std::string target);

// The choice's row of each service: "place, city · tag · IPv4", those present.
std::vector<std::string> changeIpPickLabels(const ActiveServiceList& services);

// Installs openChangeIpFromLink as the notifications' change-IP link handler.
void installChangeIpLinkAction();

}  // namespace quelvo

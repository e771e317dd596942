#pragma once

namespace quelvo {

// A busy service's card, row notice and card key on home, and the change-IP requests from
// notifications, notices, links and the last run that open a service's settings.
void installServiceOperations();

}  // namespace quelvo

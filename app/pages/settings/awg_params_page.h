#pragma once
// The page around the masking parameters card, opened from a protocol's advanced masking control.
#include "services/page_route_args.h"
#include "utils/app_routes.h"

namespace quelvo {

Widget MakeQuelvoAWGParamsPage(QuelvoAWGParamsSectionArgs args);

// Pushes the page for a service on the plain route; completes when it is closed, so that the
// opener reads the parameters again.
Task<void> openQuelvoAWGParamsPage(BuildContext& context, std::string serviceId);

}  // namespace quelvo

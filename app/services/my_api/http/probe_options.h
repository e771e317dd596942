#pragma once
// The client options of a reachability probe: one limit for every phase, no redirect followed
// and every status answered, since the probe itself judges what came back.
#include "services/my_api/http/request_options.h"

namespace quelvo {

BaseOptions probeOptions(HttpDuration limit, ResponseType responseType);

}  // namespace quelvo

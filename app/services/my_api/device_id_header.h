#pragma once
// The telemetry device id as a request header, for the calls that tell the backend which device
// asks.
#include <chrono>

#include "foundation/task.h"
#include "services/my_api/http/http_headers.h"

namespace quelvo {

inline constexpr auto kDeviceIdWait = std::chrono::seconds(1);

// {"X-Device-ID": id} or empty; waits at most 1 s and never fails.
Task<HttpHeaders> deviceIdHeader();

}  // namespace quelvo

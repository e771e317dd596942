/*
 * Builds a probe's defaults by putting the one limit on connecting, sending and receiving alike; a
 * zero limit leaves all three unlimited.
 */
#include "services/my_api/http/probe_options.h"

namespace quelvo {

BaseOptions probeOptions(HttpDuration limit, ResponseType responseType) {
  return BaseOptions{.connectTimeout = limit,
                     .sendTimeout = limit,
                     .receiveTimeout = limit,
                     .validateStatus = acceptEveryStatus,
                     .responseType = responseType,
                     .followRedirects = false};
}

}  // namespace quelvo

/*
 * Applies one limit to connecting, sending and receiving; redirects stay unfollowed and every
 * status is accepted, so callers judge it.
 */
#include "services/connection_check/probe_race.h"

namespace quelvo {

BaseOptions plainProbeOptions(HttpDuration limit, ResponseType type) {
  BaseOptions options;
  options.connectTimeout = limit;
  options.sendTimeout = limit;
  options.receiveTimeout = limit;
  options.responseType = type;
  options.followRedirects = false;
  options.validateStatus = acceptEveryStatus;
  return options;
}

}  // namespace quelvo

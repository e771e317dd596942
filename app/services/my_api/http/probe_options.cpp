#include "services/my_api/http/probe_options.h"

namespace quelvo {

BaseOptions probeOptions(HttpDuration limit, ResponseType responseType) {
  BaseOptions options;
  options.connectTimeout = limit;
  options.sendTimeout = limit;
  options.receiveTimeout = limit;
  options.validateStatus = acceptEveryStatus;
  options.responseType = responseType;
  options.followRedirects = false;
  return options;
}

}  // namespace quelvo

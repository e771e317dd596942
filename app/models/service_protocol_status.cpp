#include "models/service_protocol_status.h"

namespace quelvo {

std::string toString(ServiceProtocolStatus status) {
  const char* name = "ready";
  switch (status) {
    case ServiceProtocolStatus::ready:
      name = "ready";
      break;
    case ServiceProtocolStatus::manual:
      name = "manual";
      break;
    case ServiceProtocolStatus::configuring:
      name = "configuring";
      break;
    case ServiceProtocolStatus::unavailable:
      name = "unavailable";
      break;
    case ServiceProtocolStatus::updateRequired:
      name = "updateRequired";
      break;
    case ServiceProtocolStatus::deprecated:
      name = "deprecated";
      break;
    case ServiceProtocolStatus::reinstallRequired:
      name = "reinstallRequired";
      break;
  }
  return std::string("ServiceProtocolStatus.") + name;
}

}  // namespace quelvo

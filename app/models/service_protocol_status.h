#pragma once
// The state of one protocol record of one service, as the protocol-files page shows it.
#include <string>

namespace quelvo {

enum class ServiceProtocolStatus {
  ready,
  manual,
  configuring,
  unavailable,
  updateRequired,
  deprecated,
  reinstallRequired,
};

// "ServiceProtocolStatus." + the value's name.
std::string toString(ServiceProtocolStatus status);

}  // namespace quelvo

#pragma once
// What the port sheets say: a refusal's title and body, and a failed update's title and body.
#include <optional>
#include <string>

#include "features/protocol_ports/port_plan.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/user_text.h"

namespace quelvo {

UserText refusalTitle(const PortRefused& refused, const std::string& typedPort);
UserText refusalBody(const PortRefused& refused);

struct ProtocolPortsFailureText {
  bool soft = false;  // temporary: the sheet shows it in amber
  UserText title;
  UserText body;
};

ProtocolPortsFailureText protocolPortsFailureText(const DataOrFailure<ProtocolPortsState>& failure);

// A protocol's wire key as its display name; any other word as it is.
std::string _serviceLabel(const std::optional<std::string>& word);

}  // namespace quelvo

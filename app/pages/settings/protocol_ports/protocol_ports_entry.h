#pragma once
// The protocols-and-ports row of a service's settings page: whether its ports are at their
// defaults, customised or being applied, and the way into the protocol ports page. It loads the
// ports when first shown and again when that page closes.
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/protocol_ports.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/element.h"

namespace quelvo {

using ProtocolPortsLoader = Task<DataOrFailure<ProtocolPortsState>> (*)(std::string serviceId);

// The entry over MyAPI::getProtocolPorts.
Widget MakeProtocolPortsEntry(ActiveServicePtr service);

// Puts the entry into the server settings page's row.
void installProtocolPortsSeams();

}  // namespace quelvo

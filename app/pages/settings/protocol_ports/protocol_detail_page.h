#pragma once
// One protocol of one service: a card per port slot, its fallback ports and, by protocol, the
// masking state (quelvo) or the premium protocol's port distribution and extra port (kestrix).
// Slot edits change only the plan the page hands back when it is left; the distribution is a
// setting of this device that applies at once.
#include <string>

#include "foundation/task.h"
#include "models/protocol_ports.h"
#include "models/quelvo_awg_params.h"
#include "services/my_api/data_or_failure.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

// Closes with the working plan (a PortPlan), changed or not.
Widget MakeProtocolDetailPage(ProtocolDetailArgs args);

// The seven pool ports of the premium protocol, in pool order.
const std::vector<int>& kestrixPortPool();

}  // namespace quelvo

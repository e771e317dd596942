#pragma once
// The ports of one service, protocol by protocol: the user opens a protocol, changes its slots,
// reviews and applies every change in one update, and the page follows the server until the new
// ports are in force; then the cached service data is dropped and a live tunnel reconnected.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/protocol_ports.h"
#include "models/quelvo_awg_params.h"
#include "services/my_api/data_or_failure.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

using ProtocolPortsOpsPtr = std::shared_ptr<const ProtocolPortsOps>;

class ProtocolPortsPage : public StatefulWidget {
 public:
  explicit ProtocolPortsPage(ProtocolPortsPageArgs args) : args(std::move(args)) {}
  ProtocolPortsPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ProtocolPortsPage"; }
};

enum class ApplyStatus { idle, applying, slow, done };

// The premium protocol's extra port from a plan: its second slot's port when above 0, else none.
std::optional<std::string> kestrixOverrideFrom(const PortPlan& plan);
void applyKestrixOverride(const std::string& serviceId, const PortPlan& plan);

// Service ids whose confirmation loop owns the final cache drop and reconnect (process-wide).
const std::set<std::string>& protocolPortsConfirming();

}  // namespace quelvo

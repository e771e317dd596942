#pragma once
// The running-operation panel of a service's server settings page: what runs on the server, since
// when and how long it still takes, and for a server still being set up the move to its ready
// sibling region or, once overdue, a way to support.
#include <functional>
#include <memory>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "widgets/element.h"

namespace quelvo {

struct OperationPanelOptions {
  Key key;
  ActiveServicePtr service;
  std::function<void()> onSwitched;  // after a successful move to the sibling region
};

Widget OperationPanel(OperationPanelOptions options);

// Whether the settings page shows the panel: a manageable service with an activity now, unless
// the page's own restart status (for a restart) or redeploy status (for a redeploy) stands in.
bool showOperationPanelFor(const ActiveService& service, bool restartStatusShown,
                           bool redeployStatusShown);

// "HH:mm" of a moment on the local 24-hour clock.
std::string operationLocalClock(WallTime at);

}  // namespace quelvo

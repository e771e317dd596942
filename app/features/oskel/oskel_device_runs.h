#pragma once
// The assistant's device actions as runs for the controller's local run: each takes the owner's
// test and answers true once the tunnel reads the state the action asked for.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/oskel/oskel_models.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr Duration kOskelSwitchLimit{240000};
inline constexpr Duration kOskelSwitchConfirmLimit{30000};
inline constexpr int kOskelSwitchConfirmReads = 1000;

// Stops the tunnel and waits until it reads disconnected under the stop this run made.
Task<bool> runOskelDisconnect(std::function<bool()> guard);

// Connects the first connectable service the action names (any one without a name), the free
// session when there is none and the name is absent or a free one; the apply attempt is
// finished on every way out.
Task<bool> runOskelConnect(OskelAction action, std::function<bool()> guard);

// The failure key a card shows for the reason.
std::string oskelProtocolFailureKey(OskelProtocolFailure failure);

// Switches the live tunnel of the action's "service_id" (home's selected service without one) to
// its "protocol" through home's switch, within kOskelSwitchLimit for the services load and the
// switch, then waits until the tunnel reads connected.
Task<std::optional<OskelProtocolFailure>> oskelSetProtocolFailure(OskelAction action,
                                                                  std::function<bool()> guard);

// Switches the live tunnel of the selected service to the action's protocol through home's
// switch; `failureKey` is set to the reason when it cannot run.
Task<bool> runOskelSetProtocol(OskelAction action, std::function<bool()> guard,
                               std::shared_ptr<std::optional<std::string>> failureKey);

}  // namespace quelvo

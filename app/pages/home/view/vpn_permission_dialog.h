#pragma once
// The system refused the VPN permission: the test of a connect failure's detail, and the dialog
// that explains it and lets the caller try again.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// Non-empty and naming "VPN_PERMISSION_DENIED" or "SYSTEM_EXTENSION_APPROVAL_REQUIRED", or a
// system-extension issue other than a plain failure.
bool isVpnPermissionOrSysextDetail(const std::optional<std::string>& detail);

// For such a detail: the trial group's "perm_title" with "vpn_permission_denied"; retry runs when
// the dialog closes with true, and the open-settings button keeps it open. Any other detail shows
// nothing.
Task<void> showVpnPermissionDialog(BuildContext& context, std::optional<std::string> detail,
                                   std::function<void()> retry);

}  // namespace quelvo

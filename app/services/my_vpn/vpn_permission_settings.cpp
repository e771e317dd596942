#include "services/my_vpn/vpn_permission_settings.h"

namespace quelvo {

// No permission page exists on this desktop: the list of addresses to try is empty.
Task<bool> openVpnPermissionSettings() { return readyTask(false); }

// The system-extension page belongs to another platform; there is nothing to open here.
Task<bool> openNopaySysextSettings() { return readyTask(false); }

}  // namespace quelvo

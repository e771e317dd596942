/*
 * Lays out two buttons that wrap onto a second row when the width is short. Retrying is left to
 * the caller through onRetry, while opening the settings is handled here, and the caller isn't
 * told about it.
 */
#include "widgets/home/status/vpn_permission_actions.h"

#include "features/nopay/ui/nopay_tr.h"
#include "foundation/task.h"
#include "localization/translations.h"
#include "services/my_vpn/vpn_permission_settings.h"
#include "widgets/basic.h"
#include "widgets/controls.h"

namespace quelvo {

Widget VpnPermissionActions(VpnPermissionActionsOptions o) {
  return Center(
      Wrap({FilledButton({.key = Key("home-vpn-perm-retry"),
                          .label = npTr("perm_allow"),
                          .onPressed = o.onRetry,
                          .height = 36}),
            OutlinedButton({.key = Key("home-vpn-perm-settings"),
                            .label = npTr("perm_open_settings"),
                            .onPressed =
                                [] {
                                  // The press handler returns nothing and can't wait for the task,
                                  // so the task is handed to spawn together with a label.
                                  auto opening = openVpnPermissionSettings();
                                  spawn(opening, "vpn permission settings");
                                },
                            .height = 36})},
           {.key = o.key, .spacing = 8, .runSpacing = 8, .alignment = MainAxisAlignment::center}));
}

}  // namespace quelvo

/*
 * Recognises connect failures that point to a refused VPN permission or a system extension issue,
 * and asks the user whether to try again. The dialog applies the same test itself, so a caller can
 * pass on a detail without checking it first.
 */
#include "pages/home/view/vpn_permission_dialog.h"

#include <utility>

#include "localization/translations.h"
#include "services/my_vpn/vpn_permission_settings.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/dialogs/macos_sysext_issue.h"

namespace quelvo {

bool isVpnPermissionOrSysextDetail(const std::optional<std::string>& detail) {
  if (!detail || detail->empty()) return false;
  if (detail->find("VPN_PERMISSION_DENIED") != std::string::npos ||
      detail->find("SYSTEM_EXTENSION_APPROVAL_REQUIRED") != std::string::npos)
    return true;
  const auto issue = macSysextIssueOf(*detail);
  return issue && *issue != MacSysextIssue::failed;
}

Task<void> showVpnPermissionDialog(BuildContext& context, std::optional<std::string> detail,
                                   std::function<void()> retry) {
  if (!isVpnPermissionOrSysextDetail(detail)) co_return;
  ConfirmDialogExtras extras;
  extras.scrollMessage = true;
  // This desktop has no permission page: the button asks and the dialog stays either way.
  extras.aside = DialogAside{
      .key = "vpn-permission-open-settings",
      .label = tr("nopay.a.perm_open_settings"),
      .onPressed = [] { spawn(openVpnPermissionSettings(), "vpn permission settings"); }};
  auto asking =
      showAppConfirmDialog(context, tr("vpn_permission_denied"), "vpn-permission-retry",
                           tr("nopay.a.perm_allow"), tr("nopay.a.perm_title"), std::move(extras));
  const std::optional<bool> answer = co_await asking;
  // Only an explicit true retries: an empty answer compares unequal to true, just as false does.
  // The caller may also leave retry empty, in which case the dialog merely closes.
  if (answer == true && retry) retry();
}

}  // namespace quelvo

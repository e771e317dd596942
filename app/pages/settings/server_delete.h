#pragma once
// Ending the use of a service from its settings page: deleting an own VPN (behind a guard that
// offers a move or the automatic fixer instead), leaving a shared one, or removing an imported
// external server. Success refreshes the services and closes the page with true.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "pages/settings/server_operation_seams.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

// The built-in texts of the VPN delete, Russian for a Russian interface, else English.
struct DeleteVpnTexts {
  std::string title, message, button;
};
DeleteVpnTexts deleteVpnTexts(const std::string& languageCode, const std::string& location,
                              const std::string& serviceId);

// The dialog of an own service's delete: true to delete; its side buttons record their choice
// ("change_location", "autofix") in `choice` and answer false.
Widget DeleteVpnGuardCard(const DeleteVpnTexts& texts, std::function<void(bool)> answer,
                          std::function<void(std::string)> choose);

// The offer of a personal VPN in place of a shared one: true when its button was pressed (the
// change-location page then opens to buy one).
Task<std::optional<bool>> showSharedToPersonalUpgradeSheet(BuildContext& context);
Widget SharedToPersonalUpgradeSheet(std::function<void()> onUpgrade);

class ServerDelete {
 public:
  explicit ServerDelete(ServerOperationPage& page) : page_(page) {}

  Widget _deleteVpnSection();
  Widget _deleteExternalServerSection();
  Task<void> _confirmAndDeleteVpn();
  Task<void> _confirmAndDeleteExternal();
  // The change of location for this service (through the delete dialog's side choice).
  bool _canChangeLocation() const;
  Task<void> _openChangeLocation();

 private:
  Task<std::optional<std::string>> _askDeleteVpn(bool guarded, std::optional<bool>* confirmed);
  Task<void> _deleteVpnConfirmed();

  ServerOperationPage& page_;
  bool _deletingVpn = false;
  std::optional<std::string> _deleteVpnError;
  bool _deletingExternal = false;
  std::optional<std::string> _deleteExternalError;
};

}  // namespace quelvo

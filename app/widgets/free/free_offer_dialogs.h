#pragma once
// The two dialogs a host shows before a free connect: the paid offer with staying free as the
// third answer, and the tariff's condition that push and e-mail notifications be on. Neither acts
// by itself: every action is the host's callback, which closes the dialog with its answer.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/free_vpn_capabilities.h"
#include "widgets/element.h"

namespace quelvo {

struct FreePreConnectOfferDialogOptions {
  std::optional<FreeVpnLimits> limits;
  std::function<void()> onPersonal, onShared, onContinue;
  bool sharedFirst = false;
};
Widget FreePreConnectOfferDialog(FreePreConnectOfferDialogOptions o);

struct FreeNotificationsRequiredDialogOptions {
  bool pushEnabled = false;
  bool emailEnabled = false;
  std::function<void()> onEnable, onShared, onPersonal;
  FreeUpsellPtr upsell;
};
Widget FreeNotificationsRequiredDialog(FreeNotificationsRequiredDialogOptions o);

// The built-in texts of the notifications dialog for an interface language ("ru", "zh", else
// English); `price` is the SHARED month price shown.
struct FreeNotificationTexts {
  std::string badge, title, body, pushTitle, pushDesc, emailTitle, emailDesc, enabled, disabled,
      enable, shared, personal;
};
FreeNotificationTexts freeNotificationTexts(const std::string& languageCode,
                                            const std::string& price);
// The SHARED month price the dialog names: the upsell's, else "$1.99".
std::string freeNotificationsPrice(const FreeUpsell* upsell);

// Opens a free dialog whose builder gets the way to close it with an answer; no answer when it
// was dismissed.
Task<std::optional<bool>> showFreeAnswerDialog(
    BuildContext& context, std::string name,
    std::function<Widget(std::function<void(bool)> answer)> builder);

}  // namespace quelvo

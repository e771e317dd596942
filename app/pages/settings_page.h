#pragma once
// The settings hub: the signed-in account (card, logout, e-mail change, company accounts), the
// gifts entry, six account tiles, the "App", "VPN" and "Help" sections of rows that open the
// other settings pages, and at the bottom the account deletion. Signed out it offers sign-in,
// the external server and the gifts rows instead of the account block. Each caller hands it what
// to run after a logout.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/account_info_model.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_vpn/kestrix_setting_apply.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo {

// What the hub reads of the e-mail change state: how a change is confirmed and whether a typo
// fix of the address is offered, or the failure code of the state request.
struct EmailChangeStateView {
  std::string confirm = "password";  // "password" or "provider"
  bool typoFix = false;
};
struct EmailChangeStateAnswer {
  std::optional<EmailChangeStateView> state;
  std::optional<std::string> failureCode;
};

// The process-wide operations the hub goes through, replaceable by tests. The gift purchase
// check and the e-mail change state are absent until their modules install them.
struct SettingsPageHooks {
  std::function<Task<DataOrFailure<AccountInfo>>()> accountInfo;
  std::function<Task<KestrixSettingApply>()> applyBatterySaver;
  std::function<Task<bool>()> giftPurchaseCheck;
  std::function<Task<EmailChangeStateAnswer>()> emailChangeState;
};

class SettingsPage : public StatefulWidget {
 public:
  explicit SettingsPage(std::function<void()> onLoggedOut) : onLoggedOut(std::move(onLoggedOut)) {}
  std::function<void()> onLoggedOut;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "SettingsPage"; }

  static SettingsPageHooks& hooks();
  // The e-mail change state from the backend (the default hook).
  static Task<EmailChangeStateAnswer> loadEmailChangeState();
  // Tests: the default hooks and no cached account card.
  static void resetForTest();
};

Widget MakeSettingsPage(std::function<void()> onLoggedOut);

}  // namespace quelvo

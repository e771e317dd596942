#include "widgets/suspended_services/suspended_delete.h"

#include <charconv>
#include <map>
#include <memory>

#include "localization/translations.h"
#include "services/my_api/service_api.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/notice_impression.h"
#include "widgets/snack_bar.h"
#include "widgets/suspended_services/suspended_seams.h"
#include "widgets/text.h"

namespace quelvo {

namespace {
// The latest flow of each element.
std::map<const BuildContext*, std::shared_ptr<int>>& deleteOwners() {
  static std::map<const BuildContext*, std::shared_ptr<int>> m;
  return m;
}

std::optional<int64_t> wholeId(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

void send(const std::string& name, nlohmann::ordered_json props) {
  homeNoticeSeams().sendEvent(name, std::move(props), false);
}
}  // namespace

void forgetDeleteFlows(const BuildContext* context) { deleteOwners().erase(context); }

Task<void> confirmDeleteStoppedVpn(BuildContext* context, Alive contextAlive, std::string serviceId,
                                   std::function<Task<void>()> onDeleted,
                                   AccountRequestScope accountScope,
                                   std::function<bool()> isCurrent) {
  if (!context || !contextAlive) co_return;
  auto token = std::make_shared<int>(0);
  deleteOwners()[context] = token;
  const std::weak_ptr<int> mine = token;
  const auto current = [context, contextAlive, mine, accountScope, isCurrent]() -> bool {
    if (!contextAlive || !accountScope.isCurrentNativeSession()) return false;
    const auto it = deleteOwners().find(context);
    const auto held = mine.lock();
    if (!held || it == deleteOwners().end() || it->second != held) return false;
    return !isCurrent || isCurrent();
  };
  if (!current()) co_return;
  send("vpn_suspended_delete_opened", {{"service_id", serviceId}, {"placement", "app"}});
  ConfirmDialogExtras extras;
  extras.danger = true;
  extras.cancelText = tr("suspended_delete_keep");
  Task<std::optional<bool>> asking = showAppConfirmDialog(
      *context, tr("suspended_delete_body"), "suspended-delete-confirm-" + serviceId,
      tr("suspended_delete_confirm"), tr("suspended_delete_title"), extras);
  const std::optional<bool> answer = co_await asking;
  if (answer != true) {
    send("vpn_suspended_delete_kept", {{"service_id", serviceId}, {"placement", "app"}});
    co_return;
  }
  if (!current()) co_return;
  std::optional<DataOrFailure<std::string>> result;
  if (const auto id = wholeId(serviceId)) {
    CancelServiceArgs args;
    args.accountScope = accountScope;
    args.isCurrent = [current]() -> std::optional<bool> { return current(); };
    Task<DataOrFailure<std::string>> cancelling = ServiceApi::cancelSubscriptionService(*id, args);
    result = co_await cancelling;
  }
  const bool ok = result && result->isSuccess();
  nlohmann::ordered_json props = {{"service_id", serviceId}, {"placement", "app"}, {"ok", ok}};
  if (!ok) props["error"] = result && result->code() ? *result->code() : std::string("status");
  send("vpn_suspended_deleted", std::move(props));
  if (!current()) co_return;
  if (SnackBarHostState* host = snackBarsOf(*context)) {
    const std::string text = ok                            ? tr("suspended_deleted_message")
                             : result && result->message() ? result->message()->display()
                                                           : tr("unexpected_error");
    const auto still = [current]() -> std::optional<bool> { return current(); };
    host->show({.key = Key("suspended-delete-snack-" + serviceId),
                .content = NoticeImpression(
                    {.reason = ok ? "suspended_vpn_deleted" : "operation_failed",
                     .severity = ok ? "info" : "error",
                     .presentation = "snackbar",
                     .serviceId = serviceId,
                     .identity = std::to_string(reinterpret_cast<uintptr_t>(token.get())),
                     .stillCurrent = still,
                     .child = Text(text)})});
  }
  if (!current() || !onDeleted) co_return;
  Task<void> reloading = onDeleted();
  co_await reloading;
}

Task<void> confirmDeleteSuspended(BuildContext* context, Alive contextAlive,
                                  SuspendedService service, std::function<Task<void>()> onDeleted,
                                  AccountRequestScope accountScope,
                                  std::function<bool()> isCurrent) {
  return confirmDeleteStoppedVpn(context, contextAlive, service.id, std::move(onDeleted),
                                 std::move(accountScope), std::move(isCurrent));
}

}  // namespace quelvo

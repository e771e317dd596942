// Puts the custody into the engine's blocked-notice hooks and split routing's seams.
#include "services/my_api/my_api.h"
#include "services/my_vpn/engine_hooks.h"
#include "services/notifications/blocked_os_ledger.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/blocked_os_text.h"

namespace quelvo {
namespace {

// The descriptor's handle is always the custody's own pending descriptor.
BlockedOsPendingPtr blockedOsPendingOf(const BlockNoticePtr& descriptor) {
  if (!descriptor || !descriptor->handle) return nullptr;
  // blockedOsPrepare stored the pending descriptor as a pointer to const void, so both the type
  // and the constness are restored here. The cast through void checks nothing at run time: a
  // handle of another type would be undefined behaviour. The result shares ownership with the
  // descriptor.
  return std::const_pointer_cast<BlockedOsPending>(
      std::static_pointer_cast<const BlockedOsPending>(descriptor->handle));
}

EngineScope blockedOsCaptureScope() {
  auto scope = std::make_shared<const AccountRequestScope>(MyAPI::captureAccountRequestScope());
  // One captured scope serves as both the predicate and the handle, and the predicate's copy keeps
  // it alive. blockedOsPrepare casts the handle back to AccountRequestScope, so the two types must
  // change together.
  return EngineScope{[scope] { return scope->isCurrent(); }, scope};
}

// Not a coroutine: all the work is done before it returns a finished task, so the reference
// parameters are not used after a suspension. A scope without a handle or a refused descriptor
// gives a null notice, not an error.
Task<BlockNoticePtr> blockedOsPrepare(const EngineScope& scope, std::function<bool()> isCurrent,
                                      const std::string& configText, const std::string& serviceId) {
  const auto account = std::static_pointer_cast<const AccountRequestScope>(scope.handle);
  if (!account) return readyTask(BlockNoticePtr());
  const BlockedOsPendingPtr pending = BlockedOsNotifications::prepareDescriptor(
      *account, std::move(isCurrent), configText, serviceId);
  if (!pending) return readyTask(BlockNoticePtr());
  return readyTask(
      BlockNoticePtr(std::make_shared<const BlockNoticeDescriptor>(BlockNoticeDescriptor{
          pending->configuration(), std::static_pointer_cast<const void>(pending)})));
}

Task<void> blockedOsHandleTap(std::string payload, int id, std::optional<std::string> action) {
  return BlockedOsNotifications::handleTap(std::move(payload), id, std::move(action));
}

// The notifier hands back what the poll gave it; the owner is the active custody's of that epoch.
Task<bool> blockedOsRemember(BlockedOwnedNotice owned) {
  const BlockedOsReceiptPtr receipt = BlockedOsNotifications::activeReceipt();
  const auto payload = BlockedOsNotifications::_decode(nlohmann::json(owned.payload));
  // A notice polled under an earlier custody carries another epoch and is answered with false, so
  // it is never recorded under the present owner.
  if (!receipt || receipt->owner->ownerEpoch != owned.ownerEpoch || !payload)
    return readyTask(false);
  const auto noticeId = payload->find("notice_id");
  if (noticeId == payload->end() || !noticeId->is_string()) return readyTask(false);
  BlockedOsNotice notice;
  notice.owner = receipt->owner;
  notice.id = owned.id;
  notice.noticeId = noticeId->get<std::string>();
  notice.title = owned.title;
  notice.body = owned.body;
  notice.actionTitle = owned.actionTitle;
  // The ledger checks the id range, the text lengths and the form of the notice id itself, so they
  // are not checked here.
  return BlockedOsLedger::remember(std::move(notice));
}

std::optional<BlockedOsStart> blockedOsActiveValue() {
  const BlockedOsReceiptPtr receipt = BlockedOsNotifications::activeReceipt();
  if (!receipt) return std::nullopt;
  // Split routing gets a value, not the receipt, and can later pass it to isCurrentReceipt to
  // learn whether it still describes the active custody.
  return receipt->value();
}

}  // namespace

void installBlockedOsNotifications() {
  auto& hooks = linuxDaemonEngineHooks();
  // This hook and the next are a pair: the scope captured here is what blockedOsPrepare later
  // unpacks.
  hooks.captureScope = blockedOsCaptureScope;
  hooks.prepareBlockNotice = blockedOsPrepare;
  hooks.blockNoticeReady = [](const BlockNoticePtr& descriptor, const nlohmann::json& receipt) {
    // A null descriptor is passed on as a null pending pointer.
    BlockedOsNotifications::didDescriptorReady(blockedOsPendingOf(descriptor), receipt);
  };
  hooks.retireBlockNotice = [](const BlockNoticePtr& descriptor) {
    BlockedOsNotifications::retirePending(blockedOsPendingOf(descriptor));
  };
  BlockedCustodyHooks& custody = LocalNotifier::instance().blockedHooks();
  custody.inventory = BlockedOsLedger::inventory;
  custody.forgetInventory = BlockedOsLedger::forgetInventory;
  custody.remember = blockedOsRemember;
  custody.handleTap = blockedOsHandleTap;
  auto& seams = blockedNoticeSeams();
  seams.fetch.install(BlockedOsNotifications::fetch);
  seams.clear.install(BlockedOsNotifications::clear);
  seams.activeReceipt.install(blockedOsActiveValue);
  // The lambda picks the overload that takes a BlockedOsStart; the bare name would be ambiguous
  // between the two.
  seams.isCurrentReceipt.install(
      [](const BlockedOsStart& value) { return BlockedOsNotifications::isCurrentReceipt(value); });
  // A function pointer does not carry default arguments, so the lambda is what leaves the scope at
  // its default.
  seams.notificationsOn.install([] { return BlockedOsNotifications::notificationsOn(); });
  seams.setNotifications.install(BlockedOsNotifications::setNotifications);
  seams.historyForLanguage.install(
      [](std::string code) { return BlockedOsText::historyForLanguage(code); });
}

}  // namespace quelvo

/*
 * Builds the process-wide table of blocked-notice seams, giving each a name and a starting
 * function. By default there is no history and no receipt, while the notification choice is read
 * from and written to Prefs. captureOwner differs from the others in starting with
 * ReminderAccount::capture itself.
 */
#include "services/split_routing/blocked_notice_seams.h"

#include "services/prefs/prefs.h"
#include "services/split_routing/split_blocked_sites.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

Task<std::vector<BlockedSite>> noHistory() { co_return std::vector<BlockedSite>{}; }

Task<void> nothingToHide() { co_return; }

Task<bool> legacyNotificationsOn() {
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  // A choice that was never stored counts as on.
  co_return prefs->getBool(kSplitBlockNotifyKey).value_or(true);
}

Task<void> storeLegacyNotifications(bool on) {
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  auto stored = prefs->setBool(kSplitBlockNotifyKey, on);
  // The seam returns no value, so a failed write has to become an exception for the caller to
  // notice it.
  if (!co_await stored) throw std::runtime_error("Block preference not saved");
}

// Ignores the language tag: every language gets these English texts, in the order the seam
// promises.
std::vector<std::string> englishHistoryTexts(std::string) {
  return {"Waiting for the VPN history", "Block history is unavailable",
          "System notifications show the site and matched rule. Availability depends on system "
          "permissions and the running VPN."};
}

}  // namespace

BlockedNoticeSeams::BlockedNoticeSeams()
    : fetch("BlockedOsNotifications.fetch", noHistory),
      clear("BlockedOsNotifications.clear", nothingToHide),
      activeReceipt("BlockedOsStart", []() -> std::optional<BlockedOsStart> { return {}; }),
      isCurrentReceipt("BlockedOsNotifications.isCurrentReceipt",
                       [](const BlockedOsStart&) { return false; }),
      notificationsOn("BlockedOsNotifications.notificationsOn", legacyNotificationsOn),
      setNotifications("BlockedOsNotifications.setNotifications", storeLegacyNotifications),
      historyForLanguage("BlockedOsText.historyForLanguage", englishHistoryTexts),
      captureOwner("ReminderAccount.capture", ReminderAccount::capture) {}

BlockedNoticeSeams& blockedNoticeSeams() { return processInstance<BlockedNoticeSeams>(); }

// Renews the whole table, so replaced seams and the availability value go back to their defaults
// together.
void BlockedNoticeSeams::resetForTest() { renewProcessInstance<BlockedNoticeSeams>(); }

}  // namespace quelvo

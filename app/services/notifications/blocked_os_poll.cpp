// The custody's 3 s poll, which hands at most one new event per tick to the desktop notifier,
// and the handling of a tap on one of its notices: proven from the taps record (or, for notices
// the daemon raised itself, by the daemon), then the explanation page opens.
#include "foundation/cancellation.h"
#include "localization/app_locale.h"
#include "services/notifications/blocked_os_ledger.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/blocked_os_text.h"
#include "services/quelvo_outbound_links.h"

namespace quelvo {
namespace {

// Compares the pointer itself with activeReceipt(), so a receipt replaced by another one fails
// even if both have the same owner. The coroutines below repeat this check after a co_await,
// because the custody can change while they are suspended.
bool blockedOsPollHolds(const BlockedOsReceiptPtr& receipt) {
  return receipt && receipt->owner->isCurrent() &&
         BlockedOsNotifications::activeReceipt() == receipt;
}

// Replaces placeholders in order, host first and then rule. The search resumes behind the inserted
// value, so a value that contains its own placeholder is not expanded again and the loop ends.
// With host "a.example" and rule "b", "{site}\nBlocked by rule: {rule}" becomes
// "a.example\nBlocked by rule: b".
std::string blockedOsFilled(std::string body, const std::string& host, const std::string& rule) {
  const auto fill = [&body](const std::string& placeholder, const std::string& value) {
    for (size_t at = body.find(placeholder); at != std::string::npos;
         at = body.find(placeholder, at + value.size()))
      body.replace(at, placeholder.size(), value);
  };
  fill("{site}", host);
  fill("{rule}", rule);
  return body;
}

// A missing key counts as a mismatch, and the comparison respects the JSON type: the string "1"
// does not equal the number 1.
bool blockedOsEquals(const nlohmann::json& answer, const char* key,
                     const nlohmann::json& expected) {
  const auto it = answer.find(key);
  return it != answer.end() && *it == expected;
}

// The daemon's word on a notice it raised: every field of this custody, as it stands now.
bool blockedOsNoticeConfirmed(const BlockedOsReceipt& receipt, const nlohmann::json& answer,
                              const std::string& noticeId) {
  const BlockedOsOwner& owner = *receipt.owner;
  // One differing or missing field refuses the notice. An absent profile scope is compared as the
  // empty string, so the answer has to carry that key even then.
  return blockedOsEquals(answer, "owner_epoch", owner.ownerEpoch) &&
         blockedOsEquals(answer, "notice_id", noticeId) &&
         blockedOsEquals(answer, "command_nonce", owner.commandNonce) &&
         blockedOsEquals(answer, "service_id", owner.serviceId) &&
         blockedOsEquals(answer, "payload_sha256", owner.payloadSha256) &&
         blockedOsEquals(answer, "schema_version", 1) &&
         blockedOsEquals(answer, "auth_binding", receipt.authBinding) &&
         blockedOsEquals(answer, "owner_start_profile_scope", receipt.profileScope.value_or("")) &&
         blockedOsEquals(answer, "owner_start_history_generation",
                         receipt.ownerStartHistoryGeneration) &&
         blockedOsEquals(answer, "current_history_generation", receipt.historyGeneration) &&
         blockedOsEquals(answer, "current_native_generation", receipt.nativeGeneration) &&
         blockedOsEquals(answer, "current_applied_payload_sha256", receipt.appliedPayloadSha256);
}

// Tries the taps record first and asks the daemon only if the record does not claim the tap. The
// parameters are taken by value because the coroutine keeps using them after it has been
// suspended.
Task<bool> blockedOsTapProven(BlockedOsReceiptPtr receipt, std::optional<int> id,
                              std::string noticeId) {
  using N = BlockedOsNotifications;
  bool owned = false;
  try {
    auto asking = BlockedOsLedger::ownsTap(receipt->owner, id, noticeId);
    owned = co_await asking;
  } catch (...) {
    // Has to come before the return, or a cancellation would be reported as an unproven tap.
    rethrowIfCancelled();
    co_return false;  // an unreadable taps record proves nothing
  }
  if (owned) co_return true;
  // Without this flag on the receipt the taps record has the last word and the daemon is not
  // asked.
  if (!receipt->nativeNoticeProducer) co_return false;
  auto fetching = N::fetch();
  co_await fetching;
  // The fetch suspends, so the receipt and the availability are checked after it and before the
  // daemon is asked about the notice.
  if (!N::isCurrentReceipt(receipt) || N::availability().value() != "available") co_return false;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  extra["notice_id"] = noticeId;
  auto asking = N::_request(receipt, "block_notice_notice", extra);
  const std::optional<nlohmann::json> answer = co_await asking;
  // No answer counts as no proof. The receipt's fields are read only now, after the request, so
  // the answer is compared with their present values.
  co_return answer&& blockedOsNoticeConfirmed(*receipt, *answer, noticeId);
}

}  // namespace

// The polling flag keeps ticks from overlapping: a tick that finds an earlier one still waiting
// for the fetch or the notifier returns at once.
Task<void> BlockedOsNotifications::_poll(BlockedOsReceiptPtr receipt) {
  if (!receipt || receipt->polling || !receipt->enabled || !blockedOsPollHolds(receipt)) co_return;
  // Set before the first co_await, so that the next tick already sees it.
  receipt->polling = true;
  try {
    auto fetching = fetch();
    const std::vector<BlockedSite> events = co_await fetching;
    // A receipt that lost its place during the fetch must neither advance its gate nor show a
    // notice.
    if (blockedOsPollHolds(receipt)) {
      // The gate counts the event as notified here, before the display check and the submission.
      // An event whose host or rule has no displayable form therefore shows nothing, yet still
      // starts the gate's gaps.
      const std::optional<BlockedSite> event = receipt->gate.next(events);
      const auto host = event ? safeDisplay(event->host) : std::nullopt;
      const auto rule = event ? safeDisplay(event->rule) : std::nullopt;
      if (event && host && rule) {
        const bool company = event->source == "company";
        // Kept on the receipt because the tap arrives later without the event; handleTap reads it
        // to choose the page.
        if (company) receipt->company = true;
        const BlockedOsText text = BlockedOsText::forSource(AppLocale::code(), company);
        BlockedOsNotice notice;
        notice.owner = receipt->owner;
        // Two identifiers: this one follows from the event's seq, while noticeId is fresh for each
        // notice and is what a tap is proven by.
        notice.id = BlockedOsNotice::idForSeq(event->seq);
        notice.noticeId = blockedOsUuid();
        notice.title = text.title;
        notice.body = blockedOsFilled(text.body, *host, *rule);
        notice.actionTitle = text.actionTitle;
        auto showing = LocalNotifier::instance().showBlockedOwned(notice.owned());
        const bool shown = co_await showing;
        // A false result is recorded as "suppressed"; an exception goes to the handler below and
        // is recorded as a failure instead.
        _fact(receipt, shown ? "os_submitted" : "suppressed");
      }
    }
  } catch (...) {
    rethrowIfCancelled();
    if (blockedOsPollHolds(receipt)) _fact(receipt, "os_submission_failed", true);
  }
  receipt->polling = false;
}

// Checks the payload's form first, then makes sure there is a receipt, then matches the epoch and
// proves the tap. The page opens only after all of these; a tap that fails one of them ends
// silently, without a fact.
Task<void> BlockedOsNotifications::handleTap(std::string payload, std::optional<int> id,
                                             std::optional<std::string> action) {
  // An absent or empty action passes just like the explain action; other actions are ignored.
  if (action && !action->empty() && *action != kBlockedExplainAction) co_return;
  // Wraps the text as a JSON string value without parsing it; the decoding is left to _decode.
  const auto decoded = _decode(nlohmann::json(payload));
  // Exactly the three members read below are accepted, so adding a field to the payload means
  // changing this count too.
  if (!decoded || decoded->size() != 3) co_return;
  const auto kind = decoded->find("kind");
  const auto epoch = decoded->find("owner_epoch");
  const auto notice = decoded->find("notice_id");
  if (kind == decoded->end() || *kind != kBlockedOsNoticeKind || epoch == decoded->end() ||
      !epoch->is_string() || notice == decoded->end() || !notice->is_string() ||
      !blockedOsUuidText(notice->get<std::string>()))
    co_return;
  const std::string noticeId = notice->get<std::string>();
  const std::string ownerEpoch = epoch->get<std::string>();
  // Must come before activeReceipt(): after a restart there may be no receipt until this has
  // rebuilt one from the preferences.
  auto restoring = restoreForTap();
  co_await restoring;
  const BlockedOsReceiptPtr receipt = activeReceipt();
  // A notice raised under an earlier owner epoch is dropped here, before any proof is sought.
  if (!receipt || !receipt->owner->isCurrent() || receipt->owner->ownerEpoch != ownerEpoch)
    co_return;
  auto proving = blockedOsTapProven(receipt, id, noticeId);
  // Proving can suspend several times, so the receipt is checked again before a fact is recorded
  // or a page opened.
  if (!co_await proving || !blockedOsPollHolds(receipt)) co_return;
  _fact(receipt, "explanation_requested");
  const std::string page = receipt->company ? companyExplanation() : explanation();
  bool opened = false;
  try {
    auto launching = launchUrl(page, LaunchMode::externalApplication);
    opened = co_await launching;
  } catch (...) {
    rethrowIfCancelled();
    // A launch that throws is treated like one that returns false, and both end in the same
    // failure fact.
    opened = false;
  }
  _fact(receipt, opened ? "explanation_opened" : "explanation_open_failed", !opened);
}

}  // namespace quelvo

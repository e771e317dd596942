// The custody's block history: snapshots read as events above the hidden watermark, the
// watermark raised by a clear, and the outcomes of notices the daemon raised itself, journalled
// once each. Blocked hosts are browsing history: they reach the page and the notice only.
#include <algorithm>
#include <regex>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/sha256.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/separated_text.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {
namespace {

// Asked again after suspension points. The comparison is by pointer, so a successor receipt with
// equal values does not count as this one, and work begun for the old custody stops.
bool blockedOsHistoryHolds(const BlockedOsReceiptPtr& receipt) {
  return receipt && receipt->owner->isCurrent() &&
         BlockedOsNotifications::activeReceipt() == receipt;
}

// The watermark of the scope and generation, else 0.
int64_t blockedOsWatermark(const Prefs& prefs, const ReminderAccountScope& scope,
                           const std::string& profileScope, const std::string& generation) {
  // Every doubt reads as 0: no record, undecodable text, another profile scope or generation, a
  // seq that is no integer. Seqs are only compared within one generation. After a clear at 40 in
  // one generation, a daemon reporting a new generation gets 0, so its event 1 is listed.
  const auto text = prefs.getString(scope.key(kBlockedOsHiddenKey));
  if (!text) return 0;
  const auto record = BlockedOsNotifications::_decode(nlohmann::json(*text));
  if (!record) return 0;
  const nlohmann::json* scopeValue = jsonMember(*record, "profile_scope");
  const nlohmann::json* generationValue = jsonMember(*record, "history_generation");
  const nlohmann::json* seq = jsonMember(*record, "seq");
  if (scopeValue == nullptr || *scopeValue != profileScope || generationValue == nullptr ||
      *generationValue != generation || seq == nullptr || !seq->is_number_integer())
    return 0;
  return seq->get<int64_t>();
}

// Comparing JSON with a string literal is false for null, numbers and objects, so the stage needs
// no type check first.
bool blockedOsOutcomeStage(const nlohmann::json& stage) {
  return stage == "permission_denied" || stage == "permission_unknown" || stage == "os_submitted" ||
         stage == "os_submission_failed";
}

// Walks the outcomes in order and saves the cursor after each one. False means that custody was
// gone before the walk began; a walk cut short by a bad entry still returns true.
Task<bool> blockedOsDrainWith(BlockedOsReceiptPtr receipt, nlohmann::json outcomes, Prefs& prefs) {
  const auto holds = [receipt] { return blockedOsHistoryHolds(receipt); };
  if (!holds()) co_return false;
  const BlockedOsOwner& owner = *receipt->owner;
  const std::string key = owner.ownerScope.key(kBlockedOsOutcomesKey);
  int64_t cursor = 0;
  if (const auto text = prefs.getString(key)) {
    if (const auto record = BlockedOsNotifications::_decode(nlohmann::json(*text))) {
      const nlohmann::json* epoch = jsonMember(*record, "owner_epoch");
      const nlohmann::json* seq = jsonMember(*record, "seq");
      // The cursor counts only for the owner epoch that wrote it. Under another epoch it stays 0
      // and the walk starts from the first entry.
      if (epoch != nullptr && *epoch == owner.ownerEpoch && seq != nullptr &&
          seq->is_number_integer())
        cursor = seq->get<int64_t>();
    }
  }
  int64_t previous = 0;
  for (const auto& entry : outcomes) {
    // Custody is checked for each entry because the awaits below can outlast it. A malformed entry
    // ends the walk instead of being skipped, so the cursor never passes something that was not
    // understood.
    if (!holds() || !entry.is_object()) break;
    const nlohmann::json* seq = jsonMember(entry, "seq");
    const nlohmann::json* ts = jsonMember(entry, "ts");
    const nlohmann::json* stage = jsonMember(entry, "stage");
    if (seq == nullptr || !seq->is_number_integer() || ts == nullptr || !ts->is_number_integer())
      break;
    const int64_t at = seq->get<int64_t>();
    // Seqs must rise strictly from 1: in 3, 5, 5 the second 5 ends the walk.
    if (at <= previous || ts->get<int64_t>() < 1 || stage == nullptr ||
        !blockedOsOutcomeStage(*stage))
      break;
    previous = at;
    // Journalled on an earlier snapshot. With a cursor of 4 and seqs 3, 4, 5 only 5 goes on, yet 3
    // and 4 have already taken part in the order check above.
    if (at <= cursor) continue;
    const std::string analytics = *receipt->analyticsOwner;
    // The fact goes first and the cursor second. A stop between the two repeats the entry on the
    // next drain, but under the same id, since the id depends only on owner, epoch and seq. The
    // reverse order could lose the outcome. The dereference above relies on _drainNativeOutcomes
    // having turned away receipts without an analytics owner.
    auto journalling = TrialOfferAnalytics::appendNativeNoticeFactDurably(
        BlockedOsNotifications::_nativeOutcomeId(analytics, owner.ownerEpoch, at), analytics,
        stage->get<std::string>(), ts->get<int64_t>());
    co_await journalling;
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["owner_epoch"] = owner.ownerEpoch;
    record["seq"] = at;
    auto writing = prefs.setString(key, record.dump());
    if (!co_await writing) {
      auto reloading = prefs.reload();
      co_await reloading;
      // Throwing ends the walk here, so later entries are not journalled ahead of a cursor that
      // was not saved.
      throw StateError("Native outcome cursor not saved");
    }
    cursor = at;
  }
  co_return true;
}

Task<bool> blockedOsClearWith(BlockedOsReceiptPtr receipt, std::string profileScope,
                              std::string generation, int64_t highest, Prefs& prefs) {
  // The receipt can move to another scope or generation between clear's reading and this write. A
  // highest seq means nothing outside the generation it was read in, so nothing is written then.
  if (!blockedOsHistoryHolds(receipt) || receipt->profileScope != profileScope ||
      receipt->historyGeneration != generation)
    co_return false;
  const ReminderAccountScope& scope = receipt->owner->ownerScope;
  const int64_t old = blockedOsWatermark(prefs, scope, profileScope, generation);
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["profile_scope"] = profileScope;
  record["history_generation"] = generation;
  // The watermark never drops within one scope and generation. If it is 40 and nothing is listed,
  // highest is 0 and 40 is stored again.
  record["seq"] = std::max(old, highest);
  auto writing = prefs.setString(scope.key(kBlockedOsHiddenKey), record.dump());
  if (!co_await writing) throw StateError("Block history watermark not saved");
  co_return true;
}

}  // namespace

// Returns the text unchanged or nothing; it never trims or repairs. fetch drops an event when
// either its rule or its host is refused.
std::optional<std::string> BlockedOsNotifications::safeDisplay(const std::string& text) {
  static const std::regex allowed("^[a-zA-Z0-9.:_/-]+$");
  static const std::regex prefix("^[0-9a-fA-F.:]+/[0-9]{1,3}$");
  if (text.empty() || text.size() > 253 || !std::regex_match(text, allowed)) return std::nullopt;
  if (text.find("://") != std::string::npos || text.find('@') != std::string::npos ||
      text.find("..") != std::string::npos || text.front() == '/')
    return std::nullopt;
  if (text.find('/') != std::string::npos && !std::regex_match(text, prefix)) return std::nullopt;
  return text;
}

std::string BlockedOsNotifications::_nativeOutcomeId(const std::string& analyticsOwner,
                                                     const std::string& ownerEpoch, int64_t seq) {
  // The explicit length matters: built from the bare literal, the view would be empty. With a NUL
  // between the pieces, "ab" then "c" hashes differently from "a" then "bc".
  static constexpr std::string_view kNul("\0", 1);
  const std::string h = sha256Hex(joinedPieces(
      {"quelvo.blocked.native.v1", analyticsOwner, ownerEpoch, std::to_string(seq)}, kNul));
  // Hash digits 12 and 16 are skipped and a fixed 4 and 8 stand in their places, giving the
  // 36-character UUID layout. Changing any piece or cut changes the ids of outcomes already
  // journalled, and a repeated drain would no longer match them.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-8" + h.substr(17, 3) +
         "-" + h.substr(20, 12);
}

Task<void> BlockedOsNotifications::_drainNativeOutcomes(BlockedOsReceiptPtr receipt,
                                                        nlohmann::json outcomes) {
  // A missing outcomes member arrives from fetch as JSON null and ends here. A list over the limit
  // is refused whole, not shortened, and the cursor stays where it was.
  if (!receipt || !outcomes.is_array() || outcomes.size() > kBlockedOsOutcomesMax ||
      !receipt->analyticsOwner)
    co_return;
  std::function<Task<bool>(Prefs&)> drain = [receipt, outcomes](Prefs& prefs) {
    return blockedOsDrainWith(receipt, outcomes, prefs);
  };
  auto running = ReminderOwnedPreferences::run<bool>(receipt->owner->ownerScope, drain);
  co_await running;
}

Task<std::vector<BlockedSite>> BlockedOsNotifications::fetch() {
  _install();
  // Without an active receipt, a stored one may be restored first; the receipt is then read again,
  // and an empty list follows if there is still none.
  if (!activeReceipt()) {
    auto restoring = restoreForTap();
    co_await restoring;
  }
  const BlockedOsReceiptPtr receipt = activeReceipt();
  if (!receipt || !receipt->owner->isCurrent() || !receipt->profileScope)
    co_return std::vector<BlockedSite>{};
  auto asking = _request(receipt, "block_notice_snapshot");
  const std::optional<nlohmann::json> snapshot = co_await asking;
  if (!snapshot || !_sameSnapshot(receipt, *snapshot, false)) {
    // Only the custody that still holds may report this; a late failure must not mark its
    // successor unavailable.
    if (blockedOsHistoryHolds(receipt)) availability().setValue("unavailable");
    co_return std::vector<BlockedSite>{};
  }
  availability().setValue("available");
  const std::string generation = snapshot->at("history_generation").get<std::string>();
  // Must come before the assignment below, which would make the two generations equal and leave
  // the gate as it was.
  if (generation != receipt->historyGeneration) receipt->gate.reset();
  receipt->historyGeneration = generation;
  receipt->nativeGeneration = snapshot->at("native_generation").get<int64_t>();
  receipt->appliedPayloadSha256 = snapshot->at("applied_payload_sha256").get<std::string>();
  try {
    const nlohmann::json* outcomes = jsonMember(*snapshot, "native_notice_outcomes");
    auto draining = _drainNativeOutcomes(receipt, outcomes ? *outcomes : nlohmann::json());
    co_await draining;
  } catch (...) {
    // Cancellation has to travel on. Other failures while draining are recorded as a fact and do
    // not cost the caller the list.
    rethrowIfCancelled();
    if (blockedOsHistoryHolds(receipt)) _fact(receipt, "outcome_storage_failed", true);
  }
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  // Custody is checked once more, since draining and opening the preferences both suspend.
  if (prefs == nullptr || !blockedOsHistoryHolds(receipt)) co_return std::vector<BlockedSite>{};
  const int64_t watermark =
      blockedOsWatermark(*prefs, receipt->owner->ownerScope, receipt->profileScope.value_or(""),
                         receipt->historyGeneration);
  std::vector<BlockedSite> out;
  for (const auto& entry : snapshot->at("events")) {
    const nlohmann::json* rule = jsonMember(entry, "rule");
    const nlohmann::json* host = jsonMember(entry, "host");
    // Unlike the outcomes, a bad event is skipped on its own and the rest are still listed. The
    // same goes for one that fromJson refuses by throwing.
    if (rule == nullptr || host == nullptr || !rule->is_string() || !host->is_string() ||
        !safeDisplay(rule->get<std::string>()) || !safeDisplay(host->get<std::string>()))
      continue;
    std::optional<BlockedSite> site;
    try {
      site = BlockedSite::fromJson(entry);
    } catch (...) {
      site.reset();
    }
    // Strictly above: a watermark of 40 hides 40 and shows 41.
    if (site && site->seq > watermark) out.push_back(std::move(*site));
  }
  co_return out;
}

Task<void> BlockedOsNotifications::clear() {
  const BlockedOsReceiptPtr receipt = activeReceipt();
  if (!receipt || !receipt->owner->isCurrent()) co_return;
  auto fetching = fetch();
  const std::vector<BlockedSite> events = co_await fetching;
  // fetch returns an empty list both when nothing is listed and when the snapshot failed;
  // availability tells the two apart, so a failed snapshot writes no watermark.
  if (!blockedOsHistoryHolds(receipt) || availability().value() != "available") co_return;
  // Read after fetch, which may have put a new generation into the receipt. Values taken earlier
  // would be refused by blockedOsClearWith.
  const std::string profileScope = receipt->profileScope.value_or("");
  const std::string generation = receipt->historyGeneration;
  int64_t highest = 0;
  for (const auto& e : events) highest = std::max(highest, e.seq);
  std::function<Task<bool>(Prefs&)> write = [receipt, profileScope, generation,
                                             highest](Prefs& prefs) {
    return blockedOsClearWith(receipt, profileScope, generation, highest, prefs);
  };
  auto writing = ReminderOwnedPreferences::run<bool>(receipt->owner->ownerScope, write);
  co_await writing;
}

}  // namespace quelvo

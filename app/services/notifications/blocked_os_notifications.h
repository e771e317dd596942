#pragma once
// Custody of the daemon's blocked-site history for one run of the premium tunnel: the descriptor
// handed over with "connect", the receipt the daemon answers with, its snapshots, the notice
// configuration (preference, permission, words), the stored receipt that a restart restores, and
// giving custody back. Every exchange echoes four values (owner epoch, command nonce, session
// binding, service id); an answer that does not is no answer. All members are static: one
// custody per process.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/notifications/blocked_os_rule_gate.h"
#include "services/notifications/reminder_account.h"
#include "services/split_routing/blocked_notice_seams.h"

namespace quelvo {

inline constexpr const char* kBlockNoticeMethod = "kestrix.block_notice";
inline constexpr const char* kBlockedOsStartKey = "notifications.blocked_os_start.v1";
inline constexpr const char* kSplitBlockNotifyOwnerKey = "split_block_notify.owner.v1";
inline constexpr auto kBlockNoticeTimeout = std::chrono::seconds(3);
inline constexpr auto kBlockedOsPollEvery = std::chrono::seconds(3);
inline constexpr size_t kBlockedOsAnswerCap = 131072;
inline constexpr size_t kBlockedOsSnapshotEventsMax = 100;
inline constexpr size_t kBlockedOsOutcomesMax = 100;
inline constexpr const char* kBlockedOsHiddenKey = "blocked_os_hidden.v1";
inline constexpr const char* kBlockedOsOutcomesKey = "blocked_os_outcomes.v1";

// The descriptor of one premium connect attempt.
struct BlockedOsPending {
  AccountRequestScope accountScope;
  ReminderAccountScope ownerScope;
  std::string serviceId, descriptorSha256, ownerEpoch, commandNonce;
  std::string authBinding;  // token-equivalent: never logged, never in a fact
  std::function<bool()> stillCurrent;
  bool retired = false;
  bool consumed = false;

  bool isCurrent() const;
  // Sent inside "connect": never enabled, permission unknown, the ordinary texts.
  nlohmann::ordered_json configuration() const;
};

// The identity of one custody.
struct BlockedOsOwner {
  ReminderAccountScope ownerScope;
  std::string ownerEpoch, commandNonce, payloadSha256, serviceId;
  std::function<bool()> stillCurrent;
  bool retired = false;

  bool isCurrent() const;
  bool isValid() const;
};

// The active receipt with what the custody keeps beside it; split routing sees `value()`.
struct BlockedOsReceipt {
  std::shared_ptr<BlockedOsOwner> owner;
  std::string authBinding;  // token-equivalent
  std::optional<std::string> analyticsOwner;
  std::optional<std::string> profileScope;
  std::string historyGeneration;
  int64_t nativeGeneration = 0;
  std::string appliedPayloadSha256;
  std::string ownerStartHistoryGeneration;
  bool live = false;
  bool company = false;
  bool enabled = false;
  bool nativeNoticeProducer = false;
  std::string permission = "unknown";
  ScopedTimer pollTimer;
  bool polling = false;
  bool setUpEnded = false;  // the set-up after the receipt ran to its end, whatever it found
  BlockedOsRuleGate gate;
  uint64_t serial = 0;  // this process's number of the receipt object

  // "owner_epoch", "command_nonce", "auth_binding": the start of every request.
  nlohmann::ordered_json selectors() const;
  // Sent with configure: the receipt's enabled and permission, the words of its source.
  nlohmann::ordered_json configuration() const;
  BlockedOsStart value() const;
};

using BlockedOsPendingPtr = std::shared_ptr<BlockedOsPending>;
using BlockedOsReceiptPtr = std::shared_ptr<BlockedOsReceipt>;

class BlockedOsNotifications {
 public:
  // ---- custody (blocked_os_custody.cpp) ----
  static BlockedOsPendingPtr prepareDescriptor(const AccountRequestScope& accountScope,
                                               std::function<bool()> stillCurrent,
                                               const std::string& descriptorText,
                                               const std::string& serviceId);
  // The receipt found in the connect reply: a map, a JSON string or nothing.
  static void didDescriptorReady(const BlockedOsPendingPtr& pending, const nlohmann::json& receipt);
  static void retirePending(const BlockedOsPendingPtr& pending);
  // The synchronous part runs before it returns; withdrawing and the daemon's retire follow.
  static Task<void> retire(BlockedOsReceiptPtr receipt);
  static Task<void> didReady(BlockedOsReceiptPtr receipt);
  static Task<void> _setUp(BlockedOsReceiptPtr receipt);

  static ValueNotifier<std::string>& availability();
  static std::string explanation();
  static std::string companyExplanation();
  static const std::string& _processScope();
  static BlockedOsReceiptPtr activeReceipt();
  static BlockedOsPendingPtr activePending();
  // Not none, owner current, profile scope known, and the active receipt.
  static bool isCurrentReceipt(const BlockedOsStart& value);
  static bool isCurrentReceipt(const BlockedOsReceiptPtr& receipt);
  static void _install();

  // ---- exchange (blocked_os_exchange.cpp) ----
  // The answer of one request, decoded; nothing for a failed reply.
  static Task<std::optional<nlohmann::json>> _request(BlockedOsReceiptPtr receipt,
                                                      std::string operation,
                                                      nlohmann::ordered_json extra = {});
  static std::optional<nlohmann::json> _decode(const nlohmann::json& answer);
  static bool _sameSnapshot(const BlockedOsReceiptPtr& receipt, const nlohmann::json& answer,
                            bool initial);
  static void _adopt(BlockedOsReceipt& receipt, const nlohmann::json& snapshot);
  static void _fact(const BlockedOsReceiptPtr& receipt, const std::string& state,
                    bool error = false);
  // n secure random bytes as lower-case hex.
  static std::string _random(size_t bytes);

  // ---- preference and restore (blocked_os_preference.cpp) ----
  static Task<bool> notificationsOn(std::optional<ReminderAccountScope> scope = std::nullopt);
  static Task<void> setNotifications(bool on);
  static Task<void> updatePreference(BlockedOsReceiptPtr receipt);
  static Task<void> restoreForTap();

  // ---- history (blocked_os_history.cpp) ----
  // The current custody's events above the hidden watermark; empty without a valid snapshot.
  static Task<std::vector<BlockedSite>> fetch();
  // Raises the hidden watermark to the highest seq now listed.
  static Task<void> clear();
  static std::optional<std::string> safeDisplay(const std::string& text);
  static Task<void> _drainNativeOutcomes(BlockedOsReceiptPtr receipt, nlohmann::json outcomes);
  // The outcome's durable fact id: SHA-256 of the tag, owner, epoch and seq laid out as a UUID.
  static std::string _nativeOutcomeId(const std::string& analyticsOwner,
                                      const std::string& ownerEpoch, int64_t seq);

  // ---- poll and taps (blocked_os_poll.cpp) ----
  static Task<void> _poll(BlockedOsReceiptPtr receipt);
  static Task<void> handleTap(std::string payload, std::optional<int> id,
                              std::optional<std::string> action);

  // Tests: forgets the custody (the active receipt's timer stops) and the installed listeners'
  // effect.
  static void resetForTest();
};

// Fills the engine's blocked-notice hooks and split routing's seams.
void installBlockedOsNotifications();

// Lower-case hex of 64 or 32 digits.
bool blockedOsHex(const nlohmann::json& value, size_t digits);
bool blockedOsServiceId(const std::string& text);

}  // namespace quelvo

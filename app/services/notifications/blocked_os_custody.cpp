// The custody's life: the descriptor of a premium connect, the receipt the daemon answers with,
// its set-up after a good first snapshot, and giving custody back.
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/sha256.h"
#include "localization/app_locale.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/notifications/blocked_os_custody_state.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/local_notifier.h"

namespace quelvo {
namespace {

constexpr Logger kBlockedOsCustodyLog("BlockedOsNotifications");

Task<void> blockedOsUpdateQuietly(BlockedOsReceiptPtr receipt) {
  try {
    auto updating = BlockedOsNotifications::updatePreference(std::move(receipt));
    co_await updating;
  } catch (...) {
    rethrowIfCancelled();
    // The next change of preference or language tries again.
  }
}

// The generations and the profile scope come from the snapshot, so this is built after _adopt has
// filled them in. The process scope ties the stored record to the process that wrote it.
nlohmann::ordered_json blockedOsStoredReceipt(const BlockedOsReceipt& receipt) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["owner_epoch"] = receipt.owner->ownerEpoch;
  out["command_nonce"] = receipt.owner->commandNonce;
  out["auth_binding"] = receipt.authBinding;
  out["payload_sha256"] = receipt.owner->payloadSha256;
  out["service_id"] = receipt.owner->serviceId;
  out["profile_scope"] = receipt.profileScope.value_or("");
  out["history_generation"] = receipt.historyGeneration;
  out["native_generation"] = receipt.nativeGeneration;
  out["owner_start_history_generation"] = receipt.ownerStartHistoryGeneration;
  out["process_scope"] = BlockedOsNotifications::_processScope();
  out["account_revision"] = receipt.owner->ownerScope.revision;
  return out;
}

}  // namespace

BlockedOsCustodyState& blockedOsCustody() {
  static BlockedOsCustodyState state;
  return state;
}

// The function is tested before it is called, because calling an empty std::function throws. Both
// the account and the owner scope must still hold.
bool BlockedOsPending::isCurrent() const {
  return !retired && accountScope.isCurrent() && ownerScope.mayStore() && stillCurrent &&
         stillCurrent();
}

// No account scope is checked directly here: for an owner made by didDescriptorReady, stillCurrent
// asks the pending descriptor, which checks it. Retiring that descriptor therefore ends the owner
// as well.
bool BlockedOsOwner::isCurrent() const {
  return !retired && ownerScope.mayStore() && stillCurrent && stillCurrent();
}

// The lengths are counted in hex digits, two for each byte: a 32-byte value has 64 digits, a
// 16-byte one 32.
bool BlockedOsOwner::isValid() const {
  return blockedOsHex(ownerEpoch, 64) && blockedOsHex(payloadSha256, 64) &&
         blockedOsHex(commandNonce, 32) && blockedOsServiceId(serviceId);
}

ValueNotifier<std::string>& BlockedOsNotifications::availability() {
  return blockedNoticeSeams().availability;
}

std::string BlockedOsNotifications::explanation() {
  return withoutTrailingSlashes(EndpointConfig::current().site.main) + "/blocked";
}

std::string BlockedOsNotifications::companyExplanation() {
  return explanation() + "?source=company";
}

const std::string& BlockedOsNotifications::_processScope() {
  auto& state = blockedOsCustody();
  // Drawn on first use and then kept, so records written by one process carry the same scope until
  // resetForTest clears it.
  if (state.processScope.empty()) state.processScope = _random(32);
  return state.processScope;
}

BlockedOsReceiptPtr BlockedOsNotifications::activeReceipt() { return blockedOsCustody().receipt; }

BlockedOsPendingPtr BlockedOsNotifications::activePending() { return blockedOsCustody().pending; }

bool BlockedOsNotifications::isCurrentReceipt(const BlockedOsReceiptPtr& receipt) {
  // The profile scope arrives with the first accepted snapshot, so a receipt whose set-up has not
  // got that far is not current by this test, even though it is the active one.
  return receipt && receipt->owner->isCurrent() && receipt->profileScope &&
         activeReceipt() == receipt;
}

bool BlockedOsNotifications::isCurrentReceipt(const BlockedOsStart& value) {
  const BlockedOsReceiptPtr receipt = activeReceipt();
  // The id is the receipt's serial as text, so a value taken from an earlier receipt fails here
  // even if it names the same service.
  return receipt && receipt->value().id == value.id && isCurrentReceipt(receipt);
}

void BlockedOsNotifications::_install() {
  auto& state = blockedOsCustody();
  if (state.installed) return;
  state.installed = true;
  // Both listeners remember this number and do nothing once it has moved on. The language listener
  // depends on it, as no subscription is kept for it here.
  const uint64_t generation = ++state.installGeneration;
  state.revisionListener = MyAPI::accountRevision().addListener([generation] {
    auto& s = blockedOsCustody();
    if (s.installGeneration != generation) return;
    // The pending descriptor goes first. If the receipt grew out of it, retirePending already
    // starts that receipt's retirement, and a second retire returns at once.
    if (auto pending = s.pending; pending && !pending->isCurrent()) retirePending(pending);
    if (auto receipt = s.receipt; receipt && !receipt->owner->isCurrent())
      spawn(retire(receipt), "blocked notice retire");
  });
  AppLocale::addListener([generation] {
    auto& s = blockedOsCustody();
    if (s.installGeneration != generation) return;
    auto receipt = s.receipt;
    if (receipt && receipt->live && receipt->owner->isCurrent())
      spawn(blockedOsUpdateQuietly(receipt), "blocked notice words");
  });
}

BlockedOsPendingPtr BlockedOsNotifications::prepareDescriptor(
    const AccountRequestScope& accountScope, std::function<bool()> stillCurrent,
    const std::string& descriptorText, const std::string& serviceId) {
  try {
    _install();
    const ReminderAccountScope ownerScope = ReminderAccount::capture();
    const auto binding = MyAPI::captureBlockedNoticeAuthBinding(accountScope);
    if (!binding) return nullptr;
    // The refusals come before anything is retired, so a call turned down here leaves an existing
    // custody as it was.
    if (!ownerScope.mayStore() || !stillCurrent || !stillCurrent() || !accountScope.isCurrent() ||
        descriptorText.empty() || !blockedOsServiceId(serviceId))
      return nullptr;
    auto& state = blockedOsCustody();
    // From here on one custody replaces another: the old descriptor and receipt are retired before
    // the new descriptor takes the slot.
    if (auto pending = state.pending) retirePending(pending);
    if (auto receipt = state.receipt) spawn(retire(receipt), "blocked notice retire");
    auto pending = std::make_shared<BlockedOsPending>(
        BlockedOsPending{accountScope, ownerScope, serviceId, sha256Hex(descriptorText),
                         _random(32), _random(16), *binding, std::move(stillCurrent)});
    state.pending = pending;
    return pending;
  } catch (...) {
    return nullptr;
  }
}

void BlockedOsNotifications::didDescriptorReady(const BlockedOsPendingPtr& pending,
                                                const nlohmann::json& offered) {
  auto& state = blockedOsCustody();
  // Takes an answer only for the descriptor now in the slot, and only until one has been accepted;
  // late and repeated answers are dropped.
  if (!pending || !pending->isCurrent() || pending->consumed || state.pending != pending) return;
  const auto receiptMap = _decode(offered);
  if (!receiptMap) return;
  // A missing key or a value that is not a string counts as a mismatch, so the answer must repeat
  // all five values it was sent for.
  const auto echoes = [&](const char* key, const std::string& expected) {
    const auto it = receiptMap->find(key);
    return it != receiptMap->end() && it->is_string() && it->get<std::string>() == expected;
  };
  if (!echoes("descriptor_sha256", pending->descriptorSha256) ||
      !echoes("owner_epoch", pending->ownerEpoch) ||
      !echoes("command_nonce", pending->commandNonce) ||
      !echoes("auth_binding", pending->authBinding) || !echoes("service_id", pending->serviceId))
    return;
  const auto payload = receiptMap->find("payload_sha256");
  if (payload == receiptMap->end() || !blockedOsHex(*payload, 64)) return;
  // The closure keeps the pending descriptor alive and passes its state on, so the owner stops
  // being current as soon as the descriptor does.
  auto owner = std::make_shared<BlockedOsOwner>(BlockedOsOwner{
      pending->ownerScope, pending->ownerEpoch, pending->commandNonce, payload->get<std::string>(),
      pending->serviceId, [pending] { return pending->isCurrent(); }});
  auto receipt = std::make_shared<BlockedOsReceipt>();
  receipt->owner = owner;
  receipt->authBinding = pending->authBinding;
  receipt->analyticsOwner = trialAnalyticsOwner();
  receipt->live = true;
  receipt->serial = ++state.serials;
  if (!owner->isValid()) return;
  // The receipt must be in place before the comparison, because _sameSnapshot accepts only the
  // active receipt. It is taken out again if the snapshot does not match.
  state.receipt = receipt;
  if (_sameSnapshot(receipt, *receiptMap, true)) {
    pending->consumed = true;
    spawn(didReady(receipt), "blocked notice set-up");
  } else {
    state.receipt = nullptr;
  }
}

Task<void> BlockedOsNotifications::didReady(BlockedOsReceiptPtr receipt) {
  auto setUp = _setUp(receipt);
  co_await setUp;
  // Reached after success and after a failure that _setUp handled itself, so it means the set-up
  // is over, not that it worked. A cancellation passes by without setting it.
  receipt->setUpEnded = true;
}

Task<void> BlockedOsNotifications::_setUp(BlockedOsReceiptPtr receipt) {
  // Asked again after the awaits below, since the custody can be retired or replaced while this
  // coroutine is suspended.
  const auto holds = [receipt] {
    return receipt->owner->isCurrent() && activeReceipt() == receipt;
  };
  if (!holds() || !receipt->live) co_return;
  try {
    auto asking = _request(receipt, "block_notice_snapshot");
    const std::optional<nlohmann::json> snapshot = co_await asking;
    // With initial set, nothing is compared with an earlier snapshot, as this receipt has not
    // adopted one yet.
    if (!snapshot || !_sameSnapshot(receipt, *snapshot, true)) {
      if (holds()) {
        availability().setValue("unavailable");
        _fact(receipt, "scope_unavailable", true);
      }
      co_return;
    }
    _adopt(*receipt, *snapshot);
    availability().setValue("available");
    if (!holds()) co_return;
    const ReminderAccountScope scope = receipt->owner->ownerScope;
    const std::string stored = blockedOsStoredReceipt(*receipt).dump();
    std::function<Task<bool>(Prefs&)> write = [key = scope.key(kBlockedOsStartKey), stored,
                                               receipt](Prefs& prefs) -> Task<bool> {
      // The write runs later, inside the owned preferences, so it checks the custody once more.
      // Otherwise a retired receipt could be stored over the state of its successor.
      if (!receipt->owner->isCurrent() || activeReceipt() != receipt) return readyTask(false);
      return prefs.setString(key, stored);
    };
    auto writing = ReminderOwnedPreferences::run<bool>(scope, write);
    const std::optional<bool> written = co_await writing;
    // No result and a false result are handled alike: the throw leads to the handler below, which
    // logs it and records the failure if the custody still holds.
    if (!written || !*written) throw StateError("Block notification receipt not saved");
    if (!holds()) co_return;
    auto updating = updatePreference(receipt);
    co_await updating;
    // Polling is needed only when the daemon does not produce the notices itself. The receipt owns
    // the timer, so the callback holds it weakly to avoid a cycle.
    if (!receipt->nativeNoticeProducer && receipt->owner->isCurrent()) {
      std::weak_ptr<BlockedOsReceipt> weak = receipt;
      receipt->pollTimer = scheduler().periodic(kBlockedOsPollEvery, [weak] {
        if (auto held = weak.lock()) spawn(_poll(held), "blocked notice poll");
      });
    }
  } catch (...) {
    rethrowIfCancelled();
    kBlockedOsCustodyLog.info("set-up failed: {}", describeCurrentException().logLine());
    if (holds()) _fact(receipt, "configuration_failed", true);
  }
}

void BlockedOsNotifications::retirePending(const BlockedOsPendingPtr& pending) {
  if (!pending) return;
  auto& state = blockedOsCustody();
  // Set before anything else, so an owner built from this descriptor stops being current at once,
  // ahead of the spawned retirement.
  pending->retired = true;
  if (state.pending == pending) state.pending = nullptr;
  // Only a receipt with the same epoch and nonce came from this descriptor; one from another
  // exchange is left alone.
  if (auto receipt = state.receipt; receipt && receipt->owner->ownerEpoch == pending->ownerEpoch &&
                                    receipt->owner->commandNonce == pending->commandNonce)
    spawn(retire(receipt), "blocked notice retire");
}

Task<void> BlockedOsNotifications::retire(BlockedOsReceiptPtr receipt) {
  if (!receipt || receipt->owner->retired) co_return;
  // Marked before the first await, so a second call made meanwhile returns at the top and the
  // clean-up runs once.
  receipt->owner->retired = true;
  receipt->pollTimer = ScopedTimer();
  auto& state = blockedOsCustody();
  // Availability changes only if this receipt is still the active one; a late retirement must not
  // switch off its successor.
  if (state.receipt == receipt) {
    state.receipt = nullptr;
    availability().setValue("unavailable");
  }
  bool withdrawn = false;
  try {
    auto withdrawing = LocalNotifier::instance().withdrawBlockedOwner(receipt->owner->ownerEpoch);
    withdrawn = co_await withdrawing;
  } catch (...) {
    rethrowIfCancelled();
    withdrawn = false;
  }
  if (!withdrawn) _fact(receipt, "cleanup_failed", true);
  // A receipt that is not live has no daemon custody to give back, so only the local notices are
  // withdrawn.
  if (!receipt->live) co_return;
  try {
    auto retiring = _request(receipt, "block_notice_retire");
    co_await retiring;
  } catch (...) {
    rethrowIfCancelled();
    // The daemon ends the custody with the tunnel anyway.
  }
}

void BlockedOsNotifications::resetForTest() {
  auto& state = blockedOsCustody();
  if (state.receipt) state.receipt->pollTimer = ScopedTimer();
  state.receipt = nullptr;
  state.pending = nullptr;
  state.installed = false;
  // Raising the number silences listeners left from before the reset, and clearing installed lets
  // the next _install register new ones.
  ++state.installGeneration;
  state.revisionListener = Subscription();
  state.processScope.clear();
  state.restore = SingleFlightOp<void>();
}

}  // namespace quelvo

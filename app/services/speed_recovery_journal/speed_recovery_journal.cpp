/*
 * Keeps a lease recoverable by writing its record first: _reserve settles whatever an earlier
 * attempt left, stores a new record, reads it back and only then sends the request, while _release
 * gives the lease back and clears the record once the reply confirms it. The stored text tells
 * what may be outstanding across restarts; known_ holds the id and token of the grant this process
 * received. Both public methods queue on serial_, which keeps the read, compare and delete steps
 * of two calls apart. The owner is checked again after awaits because the account can change while
 * a coroutine is suspended.
 */
#include "services/speed_recovery_journal/speed_recovery_journal.h"

#include <glib.h>

#include <string>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/sha256.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_vpn/separated_text.h"
#include "services/speed_recovery_journal/speed_recovery_label.h"
#include "services/speed_recovery_journal/speed_server_clock.h"
#include "services/speed_test_gate/speed_recovery_failure.h"
#include "utils/ascii_shape.h"

namespace quelvo {

namespace {

// Never logs a key, a token or the record's text: only what happened.
constexpr Logger kSpeedRecoveryJournalLog("SpeedRecoveryJournal");
// These 32 bytes become 64 hex digits, the length _decode demands of recovery_key; changing one
// side alone makes new records unreadable.
constexpr size_t kSpeedRecoveryKeyBytes = 32;

[[noreturn]] void speedJournalFail(const char* reason) { throw SpeedRecoveryFailure(reason); }

std::string speedJournalHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps bytes from 0x80 up from turning into negative indexes: 0xAF gives 10
  // and 15, written as "af".
  for (const unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

// The pointer refers into `object` and is good only while that value lives unchanged. A missing
// key and a value that is not a string both give null.
const std::string* speedJournalText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// An exception_ptr can be inspected only by rethrowing it, so `error` must not be null.
bool speedJournalIsFailure(const std::exception_ptr& error, const char* reason) {
  try {
    std::rethrow_exception(error);
  } catch (const SpeedRecoveryFailure& f) {
    return f.code() == reason;
  } catch (...) {
    return false;
  }
}

struct StoredSpeedRecord {
  // Empty means that the store holds no record; a failed read throws instead, so the two can't be
  // confused.
  std::optional<std::string> text;
  std::optional<SpeedRecoveryRecord> record;
};

}  // namespace

// ^[a-z][a-z0-9-]{1,24}$
bool speedRegionValid(std::string_view region) {
  // One first letter plus 1 to 24 more characters. "us-1" passes, "u" is too short, and "1us"
  // fails on its first character. The length test also makes region[0] valid.
  if (region.size() < 2 || region.size() > 25) return false;
  if (region[0] < 'a' || region[0] > 'z') return false;
  for (const char c : region.substr(1))
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

bool SpeedRecoveryOwner::current() const {
  try {
    // A missing guard counts as not current, and so does one that throws: an operation that can't
    // prove its account stops.
    return guard && guard();
  } catch (...) {
    return false;
  }
}

void SpeedRecoveryOwner::requireCurrent() const {
  if (!current()) throw SpeedRecoveryFailure("account_changed");
}

std::string SpeedRecoveryOwner::bindingOf(const AccountRequestScope& scope) {
  // The prefixes keep an account name and a token with the same text from giving the same binding.
  // Only the hash goes into the record, not the token.
  if (!scope.owner().empty()) return sha256Hex("account:" + scope.owner());
  if (scope.accessToken()) return sha256Hex("opaque:" + *scope.accessToken());
  return sha256Hex("anonymous");
}

// The owner binding is stored here but left out of wire(), because it is compared locally to tell
// whose record this is.
nlohmann::ordered_json SpeedRecoveryRecord::json() const {
  nlohmann::ordered_json out;
  out["v"] = 1;
  out["owner_binding"] = ownerBinding;
  out["device_id"] = deviceId;
  out["region"] = region;
  out["recovery_key"] = recoveryKey;
  out["recovery_not_after"] = recoveryNotAfter;
  out["recovery_id"] = recoveryId;
  return out;
}

nlohmann::ordered_json SpeedRecoveryRecord::wire() const {
  nlohmann::ordered_json out;
  out["device_id"] = deviceId;
  out["region"] = region;
  out["recovery_id"] = recoveryId;
  out["recovery_key"] = recoveryKey;
  out["recovery_not_after"] = recoveryNotAfter;
  return out;
}

SpeedRecoveryJournal::SpeedRecoveryJournal(SpeedRecoveryJournalDeps deps)
    : deps_(std::move(deps)) {}

bool SpeedRecoveryJournal::validReceipt(const nlohmann::json& reply) {
  if (!reply.is_object()) return false;
  auto it = reply.find("released");
  // Only a JSON true confirms a release: 1 and "true" are refused, and the record then stays.
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

std::string SpeedRecoveryJournal::_proofId(std::string_view deviceId, std::string_view region,
                                           int64_t notAfter, std::string_view recoveryKey) {
  // The order of the pieces and the decimal form of the deadline are part of the hash, so changing
  // either makes stored records fail in _decode.
  return sha256Hex(
      joinedPieces({std::string(kSpeedRecoveryProofLabel), std::string(deviceId),
                    std::string(region), std::to_string(notAfter), std::string(recoveryKey)},
                   "\n"));
}

std::optional<SpeedRecoveryRecord> SpeedRecoveryJournal::_decode(std::string_view text) {
  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto v = value.find("v");
  if (v == value.end() || !v->is_number_integer() || v->get<int64_t>() != 1) return std::nullopt;
  const auto* binding = speedJournalText(value, "owner_binding");
  const auto* device = speedJournalText(value, "device_id");
  const auto* key = speedJournalText(value, "recovery_key");
  const auto* region = speedJournalText(value, "region");
  const auto* id = speedJournalText(value, "recovery_id");
  auto notAfter = value.find("recovery_not_after");
  if (!binding || !device || !key || !region || !id || notAfter == value.end()) return std::nullopt;
  if (!isLowerHex(*device, 32) || !isLowerHex(*key, 64) || !speedRegionValid(*region))
    return std::nullopt;
  int64_t deadline = 0;
  if (notAfter->is_number_integer())
    deadline = notAfter->get<int64_t>();
  else if (notAfter->is_number_unsigned() && notAfter->get<uint64_t>() <= INT64_MAX)
    deadline = static_cast<int64_t>(notAfter->get<uint64_t>());
  // A deadline that is not an integer leaves the 0 from above and is refused here together with
  // zero and negative ones.
  if (deadline <= 0) return std::nullopt;
  // The id is recomputed from the other fields, so a record whose region changed from "us" to "de"
  // after it was written is refused. The owner binding is not covered by this hash; callers
  // compare it themselves.
  if (*id != _proofId(*device, *region, deadline, *key)) return std::nullopt;
  return SpeedRecoveryRecord{*binding, *device, *region, *key, deadline, *id};
}

namespace {

Task<StoredSpeedRecord> readSpeedRecord(
    const std::function<Task<std::optional<std::string>>()>& read) {
  StoredSpeedRecord stored;
  try {
    if (!read) speedJournalFail("journal_unavailable");
    auto reading = read();
    stored.text = co_await reading;
  } catch (...) {
    // Cancellation has to leave as itself; without this call it would be reported as a journal
    // failure. The other catch blocks here follow the same order.
    rethrowIfCancelled();
    speedJournalFail("journal_unavailable");
  }
  co_return stored;
}

}  // namespace

Task<std::optional<SpeedRecoveryRecord>> SpeedRecoveryJournal::_pending(Self self) {
  auto reading = readSpeedRecord(self->deps_.read);
  const StoredSpeedRecord stored = co_await reading;
  if (!stored.text) co_return std::nullopt;
  auto record = _decode(*stored.text);
  // An invalid text must not read as "nothing stored": _clear and _release would take the lease as
  // settled and forget the grant.
  if (!record) speedJournalFail("journal_unavailable");
  co_return record;
}

// Success means that a read after the removal found nothing; a removal that merely returns without
// an error is not enough. Failures other than cancellation and an account change become
// "release_pending", so the caller goes on treating the lease as outstanding.
Task<void> SpeedRecoveryJournal::_deleteAndConfirm(Self self, SpeedRecoveryOwner owner) {
  try {
    if (!self->deps_.remove) speedJournalFail("release_pending");
    auto removing = self->deps_.remove();
    co_await removing;
  } catch (...) {
    rethrowIfCancelled();
    speedJournalFail("release_pending");
  }
  owner.requireCurrent();
  StoredSpeedRecord after;
  try {
    auto reading = readSpeedRecord(self->deps_.read);
    after = co_await reading;
  } catch (...) {
    rethrowIfCancelled();
    // Replaces the "journal_unavailable" of readSpeedRecord: at this point the open question is
    // whether the record is gone.
    speedJournalFail("release_pending");
  }
  if (after.text) speedJournalFail("release_pending");
  owner.requireCurrent();
}

// Reads the store again rather than relying on the caller's copy, so that only the record just
// settled is deleted. An empty store counts as cleared, and the known grant is forgotten last,
// after the deletion is confirmed.
Task<void> SpeedRecoveryJournal::_clear(Self self, SpeedRecoveryRecord record,
                                        SpeedRecoveryOwner owner) {
  owner.requireCurrent();
  auto reading = _pending(self);
  const auto stored = co_await reading;
  owner.requireCurrent();
  if (stored) {
    if (stored->recoveryId != record.recoveryId || stored->ownerBinding != record.ownerBinding)
      speedJournalFail("release_pending");
    auto deleting = _deleteAndConfirm(self, owner);
    co_await deleting;
  }
  self->_forgetKnownGrant();
}

// Without a record the stored text was unreadable and is deleted at once. With one, the age must
// be proven on a fresh server clock, and a clock that can't be had gives false and keeps the
// record.
Task<bool> SpeedRecoveryJournal::_dropStale(Self self, SpeedRecoveryOwner owner,
                                            std::optional<SpeedRecoveryRecord> record) {
  if (record) {
    std::exception_ptr failure;
    try {
      if (!self->deps_.freshClock) co_return false;
      auto freshening = self->deps_.freshClock(owner);
      co_await freshening;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      rethrowIfCancelled(failure);
      // An account change ends the whole reservation, whereas other clock failures only leave the
      // age unknown.
      if (speedJournalIsFailure(failure, "account_changed")) std::rethrow_exception(failure);
      co_return false;
    }
    owner.requireCurrent();
    int64_t now = 0;
    try {
      // fixedDeadline() is the server's time plus 120 s, so the subtraction gives that time back.
      // If it returns 1120, now is 1000: a record with deadline 700 is exactly 300 s past and
      // stays, one with 699 is dropped.
      now = self->deps_.fixedDeadline() - kSpeedLeaseDeadline.count();
    } catch (...) {
      co_return false;
    }
    if (now - record->recoveryNotAfter <= kSpeedRecoveryStaleAfter.count()) co_return false;
    kSpeedRecoveryJournalLog.info("dropping a recovery record long past its deadline");
  } else {
    kSpeedRecoveryJournalLog.info("dropping an unreadable recovery record");
  }
  auto deleting = _deleteAndConfirm(self, owner);
  co_await deleting;
  self->_forgetKnownGrant();
  co_return true;
}

// A normal return means that no record or known grant blocks a new reservation; otherwise this
// throws. A recovery call that throws passes straight through and leaves the record for the next
// attempt.
Task<void> SpeedRecoveryJournal::_recoverPending(Self self, SpeedRecoveryOwner owner,
                                                 std::string deviceId) {
  auto reading = readSpeedRecord(self->deps_.read);
  const StoredSpeedRecord stored = co_await reading;
  owner.requireCurrent();
  if (stored.text) {
    auto record = _decode(*stored.text);
    if (!record) {
      // A text that fails validation can never be recovered; keeping it would refuse every
      // later reservation.
      auto dropping = _dropStale(self, owner, std::nullopt);
      co_await dropping;
      co_return;
    }
    // Recovery is for a lease whose grant this process does not hold, and only for the same
    // account and device. A held grant goes back through _release with its token.
    if (!self->known_ && record->ownerBinding == owner.binding && record->deviceId == deviceId) {
      auto recovering = self->deps_.recover(record->wire(), owner);
      const nlohmann::json reply = co_await recovering;
      owner.requireCurrent();
      if (validReceipt(reply)) {
        auto clearing = _clear(self, *record, owner);
        co_await clearing;
        co_return;
      }
    }
    // Reached for another account's or device's record, for a grant still held, and for a recovery
    // the backend did not confirm. Age alone can unblock these.
    auto dropping = _dropStale(self, owner, record);
    if (co_await dropping) co_return;
    speedJournalFail("release_pending");
  }
  // The store is empty but a grant is still held; a new reservation would overwrite the id and
  // token needed to release it.
  if (self->known_) speedJournalFail("release_pending");
}

Task<nlohmann::json> SpeedRecoveryJournal::reserve(std::string deviceId, SpeedRecoveryOwner owner,
                                                   ReserveSend send, std::string region,
                                                   std::optional<SpeedPreviousGrant> previous) {
  // The queued lambda holds this pointer, so the journal outlives its last caller until the job
  // has run. The journal must itself be owned by a shared_ptr, or shared_from_this() throws.
  auto self = shared_from_this();
  return serial_.run<nlohmann::json>(
      [self, deviceId = std::move(deviceId), owner = std::move(owner), send = std::move(send),
       region = std::move(region), previous = std::move(previous)]() {
        return _reserve(self, deviceId, owner, send, region, previous);
      });
}

Task<void> SpeedRecoveryJournal::release(std::string id, SpeedRecoveryOwner owner, ReleaseSend send,
                                         std::string token) {
  auto self = shared_from_this();
  return serial_.run<void>(
      [self, id = std::move(id), owner = std::move(owner), send = std::move(send),
       token = std::move(token)]() { return _release(self, id, owner, send, token); });
}

Task<nlohmann::json> SpeedRecoveryJournal::_reserve(Self self, std::string deviceId,
                                                    SpeedRecoveryOwner owner, ReserveSend send,
                                                    std::string region,
                                                    std::optional<SpeedPreviousGrant> previous) {
  owner.requireCurrent();
  // Malformed input is refused before the store, the clock or the backend is touched.
  if (!isLowerHex(deviceId, 32) || !speedRegionValid(region) ||
      (previous && (!isLowerHex(previous->id, 32) || !isLowerHex(previous->token, 64))))
    speedJournalFail("invalid_request");
  // Must come before the write below: the store takes a single text, and replacing a live record
  // would lose the key that recovers its lease.
  auto recovering = _recoverPending(self, owner, deviceId);
  co_await recovering;
  owner.requireCurrent();
  // Refreshed after the recovery, which may have waited on the network, so that the deadline below
  // starts from a recent server time.
  auto freshening = self->deps_.freshClock(owner);
  co_await freshening;
  owner.requireCurrent();

  SpeedRecoveryRecord record;
  record.ownerBinding = owner.binding;
  record.deviceId = deviceId;
  record.region = region;
  record.recoveryKey = speedJournalHex(self->deps_.randomBytes(kSpeedRecoveryKeyBytes));
  record.recoveryNotAfter = self->deps_.fixedDeadline();
  record.recoveryId =
      _proofId(record.deviceId, record.region, record.recoveryNotAfter, record.recoveryKey);
  const std::string text = record.json().dump();
  try {
    auto writing = self->deps_.write(text);
    co_await writing;
  } catch (...) {
    rethrowIfCancelled();
    speedJournalFail("journal_unavailable");
  }
  owner.requireCurrent();
  auto reading = readSpeedRecord(self->deps_.read);
  const StoredSpeedRecord back = co_await reading;
  // The bytes must match exactly. If the store dropped or altered the text, the request is not
  // sent, because its lease could not be recovered after a crash.
  if (!back.text || *back.text != text) speedJournalFail("journal_unavailable");
  owner.requireCurrent();

  nlohmann::ordered_json body = record.wire();
  // The previous grant travels only in the request; the journal text was fixed before this point
  // and does not contain it.
  if (previous) {
    body["id"] = previous->id;
    body["token"] = previous->token;
  }
  auto sending = send(std::move(body));
  // If this throws or the reply is refused below, the record stays, and the next reservation uses
  // it to recover a lease that may have been granted.
  nlohmann::json reply = co_await sending;
  owner.requireCurrent();
  const std::string* id = reply.is_object() ? speedJournalText(reply, "id") : nullptr;
  const std::string* token = reply.is_object() ? speedJournalText(reply, "token") : nullptr;
  // The object test comes first because value() throws on other JSON types. A reply without a
  // literal true for recovery_supported is refused even with a well-formed id and token.
  if (!reply.is_object() || reply.value("recovery_supported", nlohmann::json()) != true || !id ||
      !token || !isLowerHex(*id, 32) || !isLowerHex(*token, 64))
    speedJournalFail("recovery_unavailable");
  // recoveryId ties the grant to the stored record; _release demands that both agree.
  self->known_ = KnownGrant{*id, *token, record.recoveryId, owner.binding};
  co_return reply;
}

Task<void> SpeedRecoveryJournal::_release(Self self, std::string id, SpeedRecoveryOwner owner,
                                          ReleaseSend send, std::string token) {
  owner.requireCurrent();
  const auto& known = self->known_;
  // A held grant can be released only by its owner and with its own id and token. With no grant
  // held and nothing stored, the request is still sent.
  if (known && (known->ownerBinding != owner.binding || known->id != id || known->token != token))
    speedJournalFail("release_pending");
  auto reading = _pending(self);
  const auto stored = co_await reading;
  owner.requireCurrent();
  // known_ is tested again for a stored record: after a restart it is empty, so such a record is
  // settled by _recoverPending and not by a plain release.
  if (stored && (!self->known_ || stored->ownerBinding != owner.binding ||
                 stored->recoveryId != self->known_->recoveryId || self->known_->id != id ||
                 self->known_->token != token))
    speedJournalFail("release_pending");
  auto sending = send();
  const nlohmann::json reply = co_await sending;
  owner.requireCurrent();
  // Without a receipt the record and the known grant both stay, so the same release can be tried
  // again.
  if (!validReceipt(reply)) speedJournalFail("release_pending");
  if (!stored) {
    self->_forgetKnownGrant();
    co_return;
  }
  auto clearing = _clear(self, *stored, owner);
  co_await clearing;
}

}  // namespace quelvo

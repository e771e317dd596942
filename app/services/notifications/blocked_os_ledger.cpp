/*
 * Keeps two records in the preferences: the desktop ids issued, and for one owner epoch the notice
 * id last shown under each desktop id. Remembering a notice writes the ids first and the tap entry
 * second, so a notice that can be matched to a tap is also one that can be withdrawn. The ids are
 * held in a process-wide set as well, which is merged with the stored list before use. Taps are
 * judged from the stored record alone. Custody is checked again after suspensions, because it can
 * end during any of them.
 */
#include "services/notifications/blocked_os_ledger.h"

#include <charconv>
#include <regex>

#include "foundation/uuid.h"
#include "services/my_api/state_error.h"
#include "services/prefs/prefs.h"
#include "utils/whole_decimal.h"

namespace quelvo {
namespace {

std::optional<int> blockedOsLedgerId(const std::string& text) {
  return wholeDecimalWithin<int>(text, kBlockedIdFirst, kBlockedIdLast);
}

// Only adds to the set; stored texts that yield no id are passed over.
void blockedOsMergeStored(const Prefs& prefs, std::set<int>& into) {
  const auto stored = prefs.getStringList(kBlockedOsOwnedIdsKey);
  for (const auto& text : stored.value_or(std::vector<std::string>{}))
    if (auto id = blockedOsLedgerId(text)) into.insert(*id);
}

size_t blockedOsCharacters(const std::string& text) {
  size_t count = 0;
  // Counts UTF-8 code points by leaving out continuation bytes, whose top bits are 10. "é" is the
  // bytes C3 A9 and counts as 1.
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

bool blockedOsWithin(const std::string& text, size_t most) {
  const size_t n = blockedOsCharacters(text);
  return n >= 1 && n <= most;
}

}  // namespace

std::string blockedOsUuid() { return uuidV4(); }

bool blockedOsUuidText(const std::string& text) {
  // Lower case only, and any version digit is accepted.
  static const std::regex pattern("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  return text.size() == 36 && std::regex_match(text, pattern);
}

int BlockedOsNotice::idForSeq(int64_t seq) {
  // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
  // then 63. Seq 130 gives offset 2. Seqs that lie 64 apart share an id.
  return kBlockedIdFirst + static_cast<int>(((seq % 64) + 64) % 64);
}

bool BlockedOsNotice::valid() const {
  return blockedOsUuidText(noticeId) && blockedOsWithin(title, 128) && blockedOsWithin(body, 768) &&
         blockedOsWithin(actionTitle, 128);
}

std::string BlockedOsNotice::payload() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["kind"] = kBlockedOsNoticeKind;
  out["owner_epoch"] = owner ? owner->ownerEpoch : std::string();
  out["notice_id"] = noticeId;
  return out.dump();
}

BlockedOwnedNotice BlockedOsNotice::owned() const {
  BlockedOwnedNotice out;
  out.id = id;
  out.title = title;
  out.body = body;
  out.actionTitle = actionTitle;
  out.payload = payload();
  out.ownerEpoch = owner ? owner->ownerEpoch : std::string();
  // The predicate holds the owner itself, so it can still be asked after this notice is gone.
  auto held = owner;
  out.ownerCurrent = [held] { return held && held->isCurrent() && held->isValid(); };
  out.valid = valid();
  return out;
}

std::set<int>& BlockedOsLedger::_issued() {
  static std::set<int> issued;
  return issued;
}

void BlockedOsLedger::resetForTest() { _issued().clear(); }

Task<bool> BlockedOsLedger::remember(BlockedOsNotice notice) {
  const auto owner = notice.owner;
  const auto current = [owner] { return owner && owner->isCurrent(); };
  // False stands for a refused notice or lost custody; a failed save throws instead.
  if (!current() || !owner->isValid() || !notice.valid() || notice.id < kBlockedIdFirst ||
      notice.id > kBlockedIdLast)
    co_return false;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (prefs == nullptr || !current()) co_return false;
  // setStringList below replaces the whole list, so without this merge the ids from an earlier run
  // would be lost and could not be withdrawn.
  blockedOsMergeStored(*prefs, _issued());
  if (!current()) co_return false;
  // Entered before the save, so inventory still lists the id if the save fails.
  _issued().insert(notice.id);
  std::vector<std::string> texts;
  for (int id : _issued()) texts.push_back(std::to_string(id));
  auto writing = prefs->setStringList(kBlockedOsOwnedIdsKey, texts);
  if (!co_await writing) throw StateError("Block notification inventory was not saved");
  if (!current()) co_return false;
  const std::string key = owner->ownerScope.key(kBlockedOsTapsKey);
  nlohmann::json taps = nlohmann::json::object();
  if (const auto stored = prefs->getString(key)) {
    const auto record = BlockedOsNotifications::_decode(nlohmann::json(*stored));
    if (record) {
      const auto epoch = record->find("owner_epoch");
      const auto entries = record->find("taps");
      // Entries of another epoch are not carried over; the map then starts empty.
      if (epoch != record->end() && *epoch == owner->ownerEpoch && entries != record->end() &&
          entries->is_object())
        taps = *entries;
    }
  }
  // A reused id replaces its entry: after seqs 1 and 65 only the notice of 65 can be proven under
  // that id.
  taps[std::to_string(notice.id)] = notice.noticeId;
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["owner_epoch"] = owner->ownerEpoch;
  record["taps"] = taps;
  auto recording = prefs->setString(key, record.dump());
  if (!co_await recording) throw StateError("Block notification tap ledger was not saved");
  co_return current();
}

Task<std::vector<int>> BlockedOsLedger::inventory() {
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  // Works on a copy, so asking leaves the issued set unchanged, and the ids come out ascending and
  // without duplicates.
  std::set<int> ids = _issued();
  if (prefs != nullptr) blockedOsMergeStored(*prefs, ids);
  co_return std::vector<int>(ids.begin(), ids.end());
}

Task<void> BlockedOsLedger::forgetInventory() {
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (prefs != nullptr) {
    auto removing = prefs->remove(kBlockedOsOwnedIdsKey);
    if (!co_await removing) throw StateError("Block notification cleanup inventory was not saved");
  }
  // Cleared last: if the removal fails, the throw leaves the ids in memory for another attempt.
  _issued().clear();
}

Task<bool> BlockedOsLedger::ownsTap(std::shared_ptr<BlockedOsOwner> owner, std::optional<int> id,
                                    std::string noticeId) {
  const auto current = [owner] { return owner && owner->isCurrent(); };
  if (!current() || (id && (*id < kBlockedIdFirst || *id > kBlockedIdLast))) co_return false;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (prefs == nullptr || !current()) co_return false;
  const auto stored = prefs->getString(owner->ownerScope.key(kBlockedOsTapsKey));
  if (!stored) co_return false;
  const auto record = BlockedOsNotifications::_decode(nlohmann::json(*stored));
  // A missing record is a plain no, while one that cannot be decoded is raised as an error.
  if (!record) throw StateError("Block notification tap ledger is unreadable");
  if (!current()) co_return false;
  const auto epoch = record->find("owner_epoch");
  const auto taps = record->find("taps");
  if (epoch == record->end() || *epoch != owner->ownerEpoch || taps == record->end() ||
      !taps->is_object())
    co_return false;
  if (id) {
    // With an id, the pair must match, so a notice id recorded under another desktop id is
    // refused. Without one, any entry holding the notice id is enough.
    const auto entry = taps->find(std::to_string(*id));
    co_return entry != taps->end() && *entry == noticeId;
  }
  for (const auto& entry : *taps)
    if (entry == noticeId) co_return true;
  co_return false;
}

}  // namespace quelvo

/*
 * Remembers when the notice for each suspended service was closed and decides from that whether it
 * shows. load() merges the stored times with those already made in this process, dismiss() adds
 * new ones and starts a background write, and isHidden() and visible() read only the map in
 * memory. The stored text is a JSON object from service id to milliseconds, written by _write()
 * and read back by suspendedDismissalsFromStored(). Each change to the map raises the revision by
 * one, so listeners know to ask again.
 */
#include "services/suspended_notice_dismissals.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using std::chrono::milliseconds;
constexpr Logger kDismissalsLog("SuspendedNoticeDismissals");
// Beyond this a stored number is no date-time this program can hold.
constexpr int64_t kDismissalMaxMs = 253402300799999;  // 9999-12-31T23:59:59.999Z

std::unique_ptr<SuspendedNoticeDismissals>& suspendedDismissalsSlot() {
  static auto* slot = new std::unique_ptr<SuspendedNoticeDismissals>();
  return *slot;
}

}  // namespace

SuspendedDismissalMap suspendedDismissalsFromStored(std::string_view text) {
  SuspendedDismissalMap out;
  const nlohmann::json stored = parseJsonBounded(text);
  if (!stored.is_object()) return out;
  for (const auto& [id, value] : stored.items()) {
    const auto ms = jsonInteger(nlohmann::json(jsonText(value)));
    if (!ms || *ms < -kDismissalMaxMs || *ms > kDismissalMaxMs) continue;
    // The limit above is not enough alone: a clock that counts nanoseconds in 64 bits ends in the
    // year 2262, so a later time passes the first test and is dropped here.
    if (const auto at = representableTime<std::chrono::system_clock::time_point>(milliseconds(*ms)))
      out[id] = *at;
  }
  return out;
}

SuspendedNoticeDismissals& SuspendedNoticeDismissals::instance() {
  auto& slot = suspendedDismissalsSlot();
  if (!slot) slot = std::make_unique<SuspendedNoticeDismissals>();
  return *slot;
}

void SuspendedNoticeDismissals::resetForTest() { suspendedDismissalsSlot().reset(); }

Task<void> SuspendedNoticeDismissals::load() {
  // A second call returns at once even while the first still reads, so its return does not mean
  // the map is loaded.
  if (loaded_ || loading_) co_return;
  loading_ = true;
  SuspendedDismissalMap stored;
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (prefs != nullptr) {
      if (const auto text = prefs->getString(kSuspendedNoticeDismissedKey))
        stored = suspendedDismissalsFromStored(*text);
    }
  } catch (...) {
    rethrowIfCancelled();
    kDismissalsLog.warn("stored dismissals unreadable");
  }
  // A dismissal made while this read ran wins.
  for (const auto& [id, at] : dismissals_) stored[id] = at;
  dismissals_ = std::move(stored);
  // A read that failed without being cancelled also gets here and counts as loaded, with only the
  // dismissals made in this process.
  loading_ = false;
  loaded_ = true;
  revision_.setValue(revision_.value() + 1);
}

bool SuspendedNoticeDismissals::isHidden(const SuspendedService& service) const {
  const auto found = dismissals_.find(service.id);
  if (found == dismissals_.end()) return false;
  const auto now = scheduler().wallNow();
  const auto dismissedAt = found->second;
  if (saturatingSince(now, dismissedAt) >= kSuspendedNoticeHideFor) return false;
  // The last day before deletion began after the notice was closed: it is back.
  if (service.restoreUntil && *service.restoreUntil - dismissedAt > kSuspendedNoticeHideFor &&
      *service.restoreUntil - now <= kSuspendedNoticeHideFor) {
    // With 30 hours left at closing, the notice returns after 6 hours, when 24 remain. With 20
    // hours left at closing, the first test fails and it stays hidden for the full day.
    return false;
  }
  return true;
}

std::vector<SuspendedService> SuspendedNoticeDismissals::visible(
    const std::vector<SuspendedService>& services) const {
  std::vector<SuspendedService> candidates;
  for (const auto& s : services)
    if (!s.restoring()) candidates.push_back(s);
  // One service that is not hidden brings back the whole list: if A was closed an hour ago and B
  // is new, both are listed.
  const bool anyShown = std::any_of(candidates.begin(), candidates.end(),
                                    [this](const auto& s) { return !isHidden(s); });
  if (!anyShown) candidates.clear();
  return candidates;
}

void SuspendedNoticeDismissals::dismiss(const std::vector<SuspendedService>& services) {
  const auto now = scheduler().wallNow();
  // Closing again overwrites the old time, so the day starts anew. The entries set here have age
  // zero and survive the clean-up below.
  for (const auto& s : services) dismissals_[s.id] = now;
  std::erase_if(dismissals_,
                [now](const auto& entry) { return now - entry.second >= kSuspendedNoticeHideFor; });
  revision_.setValue(revision_.value() + 1);
  // The write gets its own copy of the map and uses no member, so later dismissals cannot change
  // what it is writing.
  spawn(_write(dismissals_), "suspended notice dismissals");
}

Task<void> SuspendedNoticeDismissals::_write(SuspendedDismissalMap dismissals) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [id, at] : dismissals)
    out[id] = std::chrono::duration_cast<milliseconds>(at.time_since_epoch()).count();
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (prefs == nullptr) co_return;
    auto writing = prefs->setString(kSuspendedNoticeDismissedKey, out.dump());
    if (!co_await writing) kDismissalsLog.warn("dismissals kept in memory only");
  } catch (...) {
    rethrowIfCancelled();
    kDismissalsLog.warn("dismissals kept in memory only");
  }
}

}  // namespace quelvo

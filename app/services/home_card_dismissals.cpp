/*
 * Keeps the list of closed home cards in memory and mirrors it to the preferences. dismiss and
 * reconcile change the list, raise the revision and save. A save asked for before the stored keys
 * were read is put off: it starts the load, whose merge step joins both lists and then writes
 * them.
 */
#include "services/home_card_dismissals.h"

#include <algorithm>
#include <memory>

#include "foundation/log.h"
#include "services/prefs/stored_string_list.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

constexpr Logger kHomeCardDismissalsLog("HomeCards");

}  // namespace

HomeCardDismissals& HomeCardDismissals::instance() { return processInstance<HomeCardDismissals>(); }

void HomeCardDismissals::resetForTest() { renewProcessInstance<HomeCardDismissals>(); }

Task<void> HomeCardDismissals::load() {
  // Keys dismissed while the read ran come after the stored ones.
  auto merge = [this](std::vector<std::string> stored) {
    std::vector<std::string> merged;
    // Stored keys a, b and early dismissals b, c merge to a, b, c: the first occurrence keeps its
    // place.
    for (const auto* list : {&stored, &keys_}) {
      for (const auto& k : *list) {
        if (std::find(merged.begin(), merged.end(), k) == merged.end()) merged.push_back(k);
      }
    }
    keys_ = std::move(merged);
    raise();
    // A dismissal made before the read is saved now, with the stored keys: saved alone, it
    // replaced them.
    if (savePending_) {
      // _save writes only when loaded() is true by now; otherwise it would set the flag again and
      // ask for another load.
      savePending_ = false;
      _save();
    }
  };
  return stored_.load(kHomeCardDismissedKey, kHomeCardDismissalsLog, std::move(merge));
}

void HomeCardDismissals::dismiss(const std::string& key) {
  if (isDismissed(key)) return;
  keys_.push_back(key);
  raise();
  _save();
}

bool HomeCardDismissals::isDismissed(const std::string& key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void HomeCardDismissals::reconcile(const std::set<std::string>& liveKeys) {
  if (liveKeys.empty()) return;
  std::vector<std::string> kept;
  for (const auto& k : keys_) {
    if (liveKeys.count(k)) kept.push_back(k);
  }
  // `kept` is drawn from keys_, so equal sizes mean nothing was removed, and neither a signal nor
  // a write is needed.
  if (kept.size() == keys_.size()) return;
  keys_ = std::move(kept);
  raise();
  _save();
}

void HomeCardDismissals::_save() {
  if (!loaded()) {
    savePending_ = true;
    spawn(load(), "home card dismissals load");
    return;
  }
  // Sorts a copy, since keys() promises insertion order.
  std::vector<std::string> sorted = keys_;
  std::sort(sorted.begin(), sorted.end());
  spawn(writeStoredStringList(kHomeCardDismissedKey, std::move(sorted), kHomeCardDismissalsLog),
        "home card dismissals save");
}

void _dismissHomeCard(const std::optional<std::string>& key) {
  if (!key || key->empty()) return;
  HomeCardDismissals::instance().dismiss(*key);
}

}  // namespace quelvo

/*
 * Holds the closed warnings as an in-memory set of ids, joined with the stored list by load,
 * pruned by reconcile and grown by dismiss. The last two work alike: they change the set, raise
 * the revision and only then await the save, so listeners see the new set before it is stored.
 */
#include "services/split_routing/split_exit_dismissals.h"

#include "foundation/log.h"
#include "services/prefs/stored_string_list.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

constexpr Logger kSplitExitDismissalsLog("SplitExitDismissals");

}  // namespace

SplitExitDismissals& SplitExitDismissals::instance() {
  return processInstance<SplitExitDismissals>();
}

void SplitExitDismissals::resetForTest() { renewProcessInstance<SplitExitDismissals>(); }

Task<void> SplitExitDismissals::load() {
  auto join = [this](std::vector<std::string> stored) {
    // Inserting instead of assigning keeps ids dismissed before the read finished.
    dismissed_.insert(stored.begin(), stored.end());
    _raise();
  };
  return stored_.load(kSplitExitDismissedKey, kSplitExitDismissalsLog, std::move(join));
}

Task<void> SplitExitDismissals::reconcile(ActiveServiceList services) {
  // Without the services check an empty list would leave down empty and drop every dismissal.
  if (dismissed_.empty() || services.empty()) co_return;
  std::set<std::string> down;
  for (const auto& s : services) {
    if (s && s->splitExit) down.insert(s->id);
  }
  std::set<std::string> kept;
  for (const auto& id : dismissed_) {
    if (down.contains(id)) kept.insert(id);
  }
  // kept is a subset of dismissed_, so equal sizes mean equal sets.
  if (kept.size() == dismissed_.size()) co_return;
  dismissed_ = std::move(kept);
  _raise();
  co_await _save();
}

Task<void> SplitExitDismissals::dismiss(std::vector<std::string> ids) {
  const size_t before = dismissed_.size();
  dismissed_.insert(ids.begin(), ids.end());
  if (dismissed_.size() == before) co_return;
  _raise();
  co_await _save();
}

Task<void> SplitExitDismissals::_save() {
  // A std::set is already in ascending order.
  return writeStoredStringList(kSplitExitDismissedKey,
                               std::vector<std::string>(dismissed_.begin(), dismissed_.end()),
                               kSplitExitDismissalsLog);
}

}  // namespace quelvo

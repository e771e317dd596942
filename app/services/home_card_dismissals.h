#pragma once
// The home cards the user closed, by card key ("setup:<id>", "op:<id>:<kind>"), kept in the
// preference string list "home_card_dismissed" (written sorted). A card comes back only when its
// key changes (another operation) or the key is no longer live and gets forgotten.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/prefs/stored_string_list.h"

namespace quelvo {

inline constexpr const char* kHomeCardDismissedKey = "home_card_dismissed";

class HomeCardDismissals {
 public:
  static HomeCardDismissals& instance();
  static void resetForTest();

  // Once per process: the stored keys, then the keys dismissed before (saved with them). Loaded
  // also after a failed read.
  Task<void> load();
  void dismiss(const std::string& key);
  bool isDismissed(const std::string& key) const;
  // Keeps only the dismissals whose card is still live (an empty set changes nothing).
  void reconcile(const std::set<std::string>& liveKeys);

  const ValueNotifier<int64_t>& revision() const { return revision_; }
  bool loaded() const { return stored_.loaded(); }
  // In insertion order.
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  void raise() { revision_.setValue(revision_.value() + 1); }
  void _save();

  ValueNotifier<int64_t> revision_{0};
  std::vector<std::string> keys_;
  StoredStringListLoad stored_;
  bool savePending_ = false;  // a dismissal before the stored keys were read
};

// The close action of a home card: nothing without a key.
void _dismissHomeCard(const std::optional<std::string>& key);

}  // namespace quelvo

#pragma once
// Once the home list folds an automatic entry and its exit into the exit's row, a customer whose
// last connection was the entry lands on the exit instead. Each exit is considered once; the moves
// are remembered in the preferences and map a saved entry id to its exit until the entry is
// connected again.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"

namespace quelvo {

inline constexpr const char* kPairSelectionMigratedKey = "vpn.pair_selection_migrated.v1";
inline constexpr const char* kPairSelectionMovedKey = "vpn.pair_selection_moved.v1";

struct ServicePair {
  ActiveServicePtr entry;
  ActiveServicePtr exit;
};
// In the order they are found (one per exit id): the first automatic entry in list order that
// names another service of the list wins.
std::vector<ServicePair> findServicePairs(const ActiveServiceList& services);

// A service id's last connection, in milliseconds since the epoch.
using ConnectionClock = std::function<std::optional<int64_t>(const std::string&)>;

class PairSelectionMigration {
 public:
  // 2026-11-15 08:18:25 UTC.
  static constexpr int64_t foldedRowSinceMs = 1794730705000;

  static PairSelectionMigration& instance();
  static void resetForTest();

  // Reads the stored state once; every caller waits for the same read.
  Task<void> load();
  bool loaded() const { return loaded_; }
  // The exit to select in place of the selected entry, when this call recorded its move.
  ActiveServicePtr migrate(const ActiveServiceList& services, const std::string& selectedId,
                           const ConnectionClock& clock);
  // A moved entry's exit while the entry has not been connected since the move.
  std::optional<std::string> redirect(const std::optional<std::string>& id,
                                      const ConnectionClock& clock) const;

 private:
  struct Move {
    int64_t entryAt = 0;
    std::string exit;
  };
  void _save() const;

  bool loaded_ = false;
  std::optional<Task<void>> loading_;
  std::set<std::string> migrated_;
  std::map<std::string, Move> moved_;
};

}  // namespace quelvo

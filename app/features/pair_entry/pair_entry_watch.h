#pragma once
// The process-wide cache of the entry options of the account's paired exits: fetched at most
// every 300 s per exit (monotonic clock), turned into home notices (wall clock), with the user's
// dismissals kept in memory and an entry switch confirmed by the first connect of its new entry.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "features/pair_entry/pair_entry_notices.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "models/active_service.h"
#include "models/pair_entry.h"

namespace quelvo {

inline constexpr Duration kPairEntryRefreshAge = std::chrono::seconds(300);

class PairEntryWatch {
 public:
  static PairEntryWatch& instance();
  // A fresh instance; the old one stays reachable (its fetches may still end).
  static void resetForTest();
  // Off in test mode: nothing is fetched by `check`.
  static TestModeSwitch& enabled();

  // Not a guest, corporate, free, external or automatic entry service.
  static bool isEligibleExit(const ActiveService& service);
  // The exit an automatic entry names, an eligible exit itself, else none.
  static std::optional<std::string> exitIdFor(const ActiveService* service);

  // Fetches, one after another, the eligible exits of the list that an automatic entry names.
  Task<void> check(ActiveServiceList services);
  // Without force, nothing within 300 s of the last fetch. Any refresh during a running fetch of
  // the same exit returns at once; it does not wait for that fetch.
  Task<void> refresh(std::string exitId, bool force = false);
  void put(EntryOptions options);
  std::shared_ptr<const EntryOptions> optionsFor(const std::optional<std::string>& exitId) const;
  std::optional<PairEntryNotice> noticeFor(const std::string& exitId) const;
  void dismiss(const std::string& exitId, PairEntryNotice notice);
  Task<void> onConnected(ActiveServicePtr service);
  Task<bool> confirmSwitch(std::string exitId);

  [[nodiscard]] Subscription addListener(std::function<void()> listener) const {
    return revision_.addListener(std::move(listener));
  }
  int64_t revision() const { return revision_.value(); }

 private:
  void _raise() { revision_.setValue(revision_.value() + 1); }

  ValueNotifier<int64_t> revision_{0};
  std::map<std::string, std::shared_ptr<const EntryOptions>> cache_;
  std::map<std::string, MonoTime> fetchedAt_;
  std::set<std::string> inFlight_;
  std::set<std::string> dismissed_;
  std::optional<int64_t> accountRevision_;
};

}  // namespace quelvo

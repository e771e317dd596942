/*
 * Moves the selection from an automatic entry to its exit and remembers the move across starts.
 * `load` has to finish first, because `migrate` does nothing before it. `migrate` then goes
 * through the pairs in the service list, decides on each exit once and saves the outcome to the
 * preferences. `redirect` answers with the exit for a moved entry's id until that entry has a
 * newer connection. Connection times come from a clock the caller passes in, and an unknown time
 * counts as 0.
 */
#include "features/pair_entry/pair_selection_migration.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/prefs/prefs.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

constexpr Logger kPairSelectionLog("PairSelection");

// The moves are written before the list of considered exits. If the app ends between the two
// writes, the exits are simply considered again at the next start; the other order could mark them
// as done and lose their moves.
Task<void> pairSelectionWrite(std::string migrated, std::string moved) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs) co_return;
    (void)co_await prefs->setString(kPairSelectionMovedKey, std::move(moved));
    (void)co_await prefs->setString(kPairSelectionMigratedKey, std::move(migrated));
  } catch (const std::exception& e) {
    kPairSelectionLog.warn("saving the selection moves failed: {}", e.what());
  }
}

}  // namespace

std::vector<ServicePair> findServicePairs(const ActiveServiceList& services) {
  std::unordered_map<std::string, ActiveServicePtr> byId;
  for (const auto& s : services) {
    // Of several services with the same id, `emplace` keeps the first.
    if (s) byId.emplace(s->id, s);
  }
  std::vector<ServicePair> pairs;
  std::set<std::string> exits;
  for (const auto& s : services) {
    if (!s || !s->isRuAutoPairEntry || !s->pairedExitServiceId) continue;
    const std::string exitId = std::to_string(*s->pairedExitServiceId);
    // An entry that names itself makes no pair.
    if (exitId == s->id) continue;
    const auto exit = byId.find(exitId);
    // The id is inserted only after the exit was found in the list. If entries A and B both name
    // exit 7, A makes the pair and B fails the insert.
    if (exit == byId.end() || !exits.insert(exitId).second) continue;
    pairs.push_back(ServicePair{s, exit->second});
  }
  return pairs;
}

PairSelectionMigration& PairSelectionMigration::instance() {
  return processInstance<PairSelectionMigration>();
}

void PairSelectionMigration::resetForTest() {
  static std::vector<std::unique_ptr<PairSelectionMigration>> retired;
  auto& slot = processSlot<PairSelectionMigration>();
  if (slot) retired.push_back(std::move(slot));
  slot = std::make_unique<PairSelectionMigration>();
}

Task<void> PairSelectionMigration::load() {
  if (loaded_) co_return;
  if (!loading_) {
    loading_ = startOwned([this]() -> Task<void> {
      try {
        Prefs* prefs = co_await Prefs::instance();
        if (prefs) {
          if (auto text = prefs->getString(kPairSelectionMigratedKey)) {
            const nlohmann::json list = parseJsonBounded(*text);
            if (list.is_array()) {
              for (const auto& id : list) {
                if (id.is_string() && !id.get<std::string>().empty())
                  migrated_.insert(id.get<std::string>());
              }
            }
          }
          if (auto text = prefs->getString(kPairSelectionMovedKey)) {
            const nlohmann::json moves = parseJsonBounded(*text);
            if (moves.is_object()) {
              for (const auto& [entry, move] : moves.items()) {
                if (!move.is_object()) continue;
                const auto exit = move.find("exit");
                const auto at = move.find("entry_at");
                // A move counts only with both a text exit and an integer time. One that lacks
                // either is skipped while the others are kept.
                if (exit == move.end() || !exit->is_string() || at == move.end() ||
                    !at->is_number_integer())
                  continue;
                moved_[entry] = Move{at->get<int64_t>(), exit->get<std::string>()};
              }
            }
          }
        }
      } catch (const std::exception& e) {
        kPairSelectionLog.warn("reading the selection moves failed: {}", e.what());
      }
      // Set after a failed read too, so that `migrate` can work from then on with whatever was
      // read.
      loaded_ = true;
    });
  }
  const Task<void> loading = *loading_;
  co_await loading;
}

ActiveServicePtr PairSelectionMigration::migrate(const ActiveServiceList& services,
                                                 const std::string& selectedId,
                                                 const ConnectionClock& clock) {
  // Without the stored state, an exit that was already considered could be decided on a second
  // time.
  if (!loaded_) return nullptr;
  const auto at = [&clock](const std::string& id) -> int64_t {
    return clock ? clock(id).value_or(0) : 0;
  };
  ActiveServicePtr result;
  bool changed = false;
  for (const ServicePair& pair : findServicePairs(services)) {
    const std::string& exitId = pair.exit->id;
    // The insert marks the exit as considered whatever the checks below decide, so an exit that
    // fails them now is not tried again later.
    if (!migrated_.insert(exitId).second) continue;
    changed = true;
    // An entry with split tunneling is not traded for an exit without it.
    if (pair.entry->splitTunneling && !pair.exit->splitTunneling) continue;
    const int64_t entryAt = at(pair.entry->id);
    const int64_t exitAt = at(exitId);
    // The exit must have been connected before, the entry later than the exit, and the entry not
    // before the fixed start. With an exit at 1794730700000, an entry at 1794730706000 is moved,
    // while one at 1794730704000 lies before the start and is not.
    if (exitAt <= 0 || exitAt >= entryAt || entryAt < foldedRowSinceMs) continue;
    moved_[pair.entry->id] = Move{entryAt, exitId};
    // Moves are recorded for all pairs that pass, but only the selected entry's exit is returned.
    if (pair.entry->id == selectedId) result = pair.exit;
  }
  // Exits that were only marked, without a move, have to be saved as well.
  if (changed) _save();
  return result;
}

std::optional<std::string> PairSelectionMigration::redirect(const std::optional<std::string>& id,
                                                            const ConnectionClock& clock) const {
  if (!id) return std::nullopt;
  const auto move = moved_.find(*id);
  if (move == moved_.end()) return id;
  const int64_t connectedAt = clock ? clock(*id).value_or(0) : 0;
  // An equal time is still the connection that caused the move. An entry moved at 1794730706000
  // leads to its exit until the clock gives a later time, and an unknown time of 0 redirects too.
  if (connectedAt <= move->second.entryAt) return move->second.exit;
  return id;
}

// Writes the form that `load` reads: an array of exit ids, and an object such as {"12": {"exit":
// "7", "entry_at": 1794730706000}} keyed by the entry id.
void PairSelectionMigration::_save() const {
  nlohmann::json migrated = nlohmann::json::array();
  for (const auto& id : migrated_) migrated.push_back(id);
  nlohmann::json moved = nlohmann::json::object();
  for (const auto& [entry, move] : moved_)
    moved[entry] = {{"exit", move.exit}, {"entry_at", move.entryAt}};
  // Both texts are made before the write starts, so later changes to the maps do not reach it.
  spawn(pairSelectionWrite(migrated.dump(), moved.dump()), "pair selection save");
}

}  // namespace quelvo

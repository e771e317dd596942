/*
 * Keeps one time stamp per service in memory and answers from it which service connected last and
 * how a list is ranked. The stamps are filled once from the preferences, and recording a
 * connection waits for that read, so its snapshot includes the stored entries. Each recording
 * tells the listeners first and then writes the full history through a serial chain. The const
 * queries do not load anything and answer from what memory holds.
 */
#include "services/my_vpn/stores/vpn_connection_history.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "models/record_json.h"
#include "services/my_vpn/stores/stored_record_write.h"
#include "services/prefs/prefs.h"
#include "utils/largest_key.h"
#include "utils/lasting_process_slot.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

namespace {

constexpr Logger kVpnConnectionHistoryLog("CONNECTION HISTORY");

}  // namespace

VpnConnectionHistory& VpnConnectionHistory::instance() {
  return lastingProcessInstance<VpnConnectionHistory>();
}

void VpnConnectionHistory::resetForTest() { lastingProcessSlot<VpnConnectionHistory>().reset(); }

Task<void> VpnConnectionHistory::load() {
  if (loaded_) co_return;
  // Callers that arrive during the first read await the same task instead of reading again.
  if (!loadInFlight_) loadInFlight_ = readOnce();
  Task<void> shared = *loadInFlight_;
  co_await shared;
}

Task<void> VpnConnectionHistory::readOnce() {
  try {
    Prefs& prefs = *co_await Prefs::instance();
    if (auto text = prefs.getString(kConnectionHistoryKey)) {
      std::string error;
      auto root = parseOrderedJsonBounded(*text, &error);
      if (root.is_object()) {
        for (const auto& [id, value] : root.items()) {
          if (!value.is_number_integer()) continue;
          const auto ms = value.get<int64_t>();
          // Zero stands for never connected in the ranking, so only positive stamps are taken.
          if (ms <= 0) continue;
          auto it = std::find_if(connectedAt_.begin(), connectedAt_.end(),
                                 [&](const auto& e) { return e.first == id; });
          if (it == connectedAt_.end()) connectedAt_.emplace_back(id, ms);
        }
      } else {
        kVpnConnectionHistoryLog.warn("stored history is not a JSON object{}{}: ignored",
                                      error.empty() ? "" : ": ", error);
      }
    }
    if (auto legacy = prefs.getString(kLegacyActiveServiceKey); legacy && !legacy->empty()) {
      // This key gives an id without a time. The stamp 1 ranks it above services never connected
      // and below real connections; an id that already has a stamp keeps it.
      if (!connectedAtMs(*legacy)) connectedAt_.emplace_back(*legacy, 1);
    }
  } catch (...) {
    rethrowIfCancelled();
    kVpnConnectionHistoryLog.warn("reading the history failed: {}",
                                  describeCurrentException().logLine());
  }
  // Also reached after an ordinary read failure, so the history goes on with what it has; a
  // cancelled read leaves by the rethrow and does not count as loaded.
  loaded_ = true;
}

Task<void> VpnConnectionHistory::recordConnected(std::string serviceId) {
  if (serviceId.empty()) co_return;
  co_await load();
  int64_t value = wallNowMs();
  int64_t largest = 0;
  for (const auto& [id, ms] : connectedAt_) largest = std::max(largest, ms);
  // Stamps have to grow even when the clock steps back or two connections share a millisecond:
  // with 1000 as the largest and a clock at 990, the new stamp is 1001.
  if (largest >= value) value = largest + 1;
  auto it = std::find_if(connectedAt_.begin(), connectedAt_.end(),
                         [&](const auto& e) { return e.first == serviceId; });
  if (it != connectedAt_.end()) {
    it->second = value;
  } else {
    connectedAt_.emplace_back(serviceId, value);
  }
  notifyListeners();
  RecordJson root = RecordJson::object();
  for (const auto& [id, ms] : connectedAt_) root[id] = ms;
  std::string text = root.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
  // The text is a snapshot taken before queuing, and the chain runs the writes in order, so an
  // earlier snapshot does not overwrite a later one.
  Task<void> write = chain_.run<void>([text] {
    return writeStoredRecord(kConnectionHistoryKey, text, kVpnConnectionHistoryLog, "history");
  });
  co_await write;
}

std::optional<int64_t> VpnConnectionHistory::connectedAtMs(const std::string& serviceId) const {
  for (const auto& [id, ms] : connectedAt_) {
    if (id == serviceId) return ms;
  }
  return std::nullopt;
}

std::optional<std::string> VpnConnectionHistory::lastConnectedServiceId() const {
  return keyOfLargest(connectedAt_);
}

std::optional<WallTime> VpnConnectionHistory::lastConnectedAt() const {
  int64_t largest = 0;
  for (const auto& [id, ms] : connectedAt_) largest = std::max(largest, ms);
  // A stamp of 1 marks an id taken over without a time, so it is not reported as a moment.
  if (largest <= 1) return std::nullopt;
  return WallTime(std::chrono::milliseconds(largest));
}

ActiveServiceList VpnConnectionHistory::sorted(const ActiveServiceList& services,
                                               std::optional<std::string> pinnedId) const {
  if (pinnedId && pinnedId->empty()) pinnedId.reset();
  // Each service's rank once, as the history may be as long as the list.
  std::map<std::string, int64_t> connected;
  for (const auto& [id, ms] : connectedAt_) connected.try_emplace(id, ms);
  std::vector<std::pair<std::pair<int, int64_t>, ActiveServicePtr>> ranked;
  ranked.reserve(services.size());
  for (const auto& s : services) {
    const bool pinned = s && pinnedId && s->id == *pinnedId;
    int64_t at = 0;
    if (s)
      if (auto it = connected.find(s->id); it != connected.end()) at = it->second;
    // Pairs sort in ascending order, hence the negated time: a pinned service has 0 in front, then
    // come (1, -2000), (1, -1000) and (1, 0). Null and never connected services share that last
    // rank, and the stable sort keeps their given order.
    ranked.push_back({{pinned ? 0 : 1, -at}, s});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ActiveServiceList out;
  out.reserve(ranked.size());
  for (auto& [rank, s] : ranked) out.push_back(std::move(s));
  return out;
}

}  // namespace quelvo

/*
 * Remembers per owner which paid services were seen, when new ones appeared and which were already
 * offered, and picks one worth offering. Load merges the stored record into memory; observe then
 * feeds in the current ids, candidate reads the result, and markOffered or customerChose retire
 * ids. Changes are made in memory first and the whole record is then written in the background.
 */
#include "services/my_vpn/stores/new_service_watch.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/record_json.h"
#include "services/my_vpn/stores/stored_record_write.h"
#include "services/prefs/prefs.h"
#include "utils/lasting_process_slot.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

namespace {

constexpr Logger kNewServiceWatchLog("NEW SERVICE WATCH");

// An id stored as the number 42 becomes the text "42" and so still matches.
std::string asText(const RecordJson& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Parts that are missing or of the wrong type are left empty, so one damaged field does not cost
// the owner the others.
NewServiceWatch::OwnerState lenientState(const RecordJson& object) {
  NewServiceWatch::OwnerState out;
  const auto* baseline = record_json::member(object, "baseline");
  out.baseline = baseline && baseline->is_boolean() && baseline->get<bool>();
  if (const auto* known = record_json::member(object, "known"); known && known->is_array()) {
    for (const auto& id : *known) out.known.insert(asText(id));
  }
  if (const auto* offered = record_json::member(object, "offered");
      offered && offered->is_array()) {
    for (const auto& id : *offered) out.offered.insert(asText(id));
  }
  if (const auto* appeared = record_json::member(object, "appeared");
      appeared && appeared->is_object()) {
    for (const auto& [id, ms] : appeared->items()) {
      if (ms.is_number_integer()) out.appeared[id] = ms.get<int64_t>();
    }
  }
  return out;
}

}  // namespace

NewServiceWatch& NewServiceWatch::instance() { return lastingProcessInstance<NewServiceWatch>(); }

void NewServiceWatch::resetForTest() { lastingProcessSlot<NewServiceWatch>().reset(); }

Task<void> NewServiceWatch::load() {
  if (loaded_) co_return;
  // Set before the first wait, so a second call returns at once, even while the first is still
  // reading. A failed read is not tried again.
  loaded_ = true;
  try {
    Prefs& prefs = *co_await Prefs::instance();
    auto text = prefs.getString(kNewServiceWatchKey);
    if (!text) co_return;
    std::string error;
    auto root = parseOrderedJsonBounded(*text, &error);
    if (!root.is_object()) {
      kNewServiceWatchLog.warn("stored watch is not a JSON object{}{}: ignored",
                               error.empty() ? "" : ": ", error);
      co_return;
    }
    for (const auto& [name, value] : root.items()) {
      // An owner already in memory was observed while the preferences were being read; that newer
      // state is kept over the stored one.
      if (value.is_object() && !owners_.count(name)) owners_[name] = lenientState(value);
    }
  } catch (...) {
    rethrowIfCancelled();
    kNewServiceWatchLog.warn("reading the watch failed: {}", describeCurrentException().logLine());
  }
}

void NewServiceWatch::observe(const std::string& owner, const std::vector<std::string>& paidIds) {
  auto& state = owners_[owner];
  // The first list only sets the baseline: with a and b, neither counts as new. If c joins later,
  // it alone gets a time. An empty first list is a baseline too, so the next service counts as
  // new.
  if (!state.baseline) {
    state.baseline = true;
    state.known.insert(paidIds.begin(), paidIds.end());
    save();
    return;
  }
  bool added = false;
  for (const auto& id : paidIds) {
    if (state.known.insert(id).second) {
      state.appeared[id] = wallNowMs();
      added = true;
    }
  }
  if (added) save();
}

std::optional<std::string> NewServiceWatch::candidate(
    const std::string& owner, const std::vector<std::string>& paidIds) const {
  auto it = owners_.find(owner);
  if (it == owners_.end()) return std::nullopt;
  const auto now = wallNowMs();
  for (const auto& id : paidIds) {
    auto appeared = it->second.appeared.find(id);
    // Ids from the baseline have no time and are passed over here. The first match in the caller's
    // order wins, not the newest.
    if (appeared == it->second.appeared.end() || it->second.offered.count(id)) continue;
    // Compared on this side: a stored time far in the past must not overflow the difference.
    if (appeared->second >= now - kNewServiceWindowMs) return id;
  }
  return std::nullopt;
}

void NewServiceWatch::markOffered(const std::string& owner, const std::string& serviceId) {
  if (owners_[owner].offered.insert(serviceId).second) save();
}

void NewServiceWatch::customerChose(const std::string& owner) {
  // Every id that has appeared so far is retired, while one that appears later can still be
  // offered. An owner not seen before gets an entry without a baseline, so the next observe still
  // sets it.
  auto& state = owners_[owner];
  for (const auto& [id, ms] : state.appeared) state.offered.insert(id);
  save();
}

const NewServiceWatch::OwnerState* NewServiceWatch::owner(const std::string& owner) const {
  auto it = owners_.find(owner);
  return it == owners_.end() ? nullptr : &it->second;
}

std::string NewServiceWatch::text() const {
  RecordJson root = RecordJson::object();
  for (const auto& [name, state] : owners_) {
    RecordJson entry = RecordJson::object();
    // These names have to match the ones lenientState reads, or the field comes back empty.
    entry["baseline"] = state.baseline;
    entry["known"] = RecordJson(state.known);
    RecordJson appeared = RecordJson::object();
    for (const auto& [id, ms] : state.appeared) appeared[id] = ms;
    entry["appeared"] = std::move(appeared);
    entry["offered"] = RecordJson(state.offered);
    root[name] = std::move(entry);
  }
  return root.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
}

void NewServiceWatch::save() {
  // The text is made now, before the task runs, so later changes do not leak into this write.
  // Callers do not wait for it.
  spawn(writeStoredRecord(kNewServiceWatchKey, text(), kNewServiceWatchLog, "watch"),
        "new service watch save");
}

}  // namespace quelvo

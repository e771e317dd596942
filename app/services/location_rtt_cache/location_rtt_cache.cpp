/*
 * Keeps the last round-trip time per region in one shared state, filled once from the preferences
 * and written back after changes. A recorded row is stored under its normalised key, raises the
 * change counter and queues a save in a microtask. That save first awaits the load, so rows from
 * an earlier run are merged before the stored text is overwritten. Lookups read memory alone and
 * hide expired rows; they neither start nor await the load.
 */
#include "services/location_rtt_cache/location_rtt_cache.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/microtask.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

constexpr Logger kLocationRttCacheLog("LocationRttCache");

// The widest span of epoch milliseconds a stored time may have: half of what the clock holds
// either way (about 146 years around 1970), so that ages and conversions cannot overflow.
constexpr int64_t kMaxStoredMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(WallTime::duration::max()).count() / 2;

// Rows keep their insertion order, and an updated row keeps its place. The two function pointers
// are null until now() and prefs() fill in the defaults. The load task is set once per state, so a
// finished or failed load is not repeated.
struct CacheState {
  std::vector<std::pair<std::string, LocationRtt>> rows;
  ValueNotifier<int64_t> changes{0};
  LocationRttCache::Clock now = nullptr;
  LocationRttCache::PrefsAccess prefs = nullptr;
  std::optional<Task<void>> loading;
  bool saveQueued = false;
};

// A load or save in flight holds its own reference, so after a reset its old state stays alive and
// it can tell, by comparing with this holder, that it is no longer current.
std::shared_ptr<CacheState>& stateHolder() {
  static auto state = std::make_shared<CacheState>();
  return state;
}
CacheState& st() { return *stateHolder(); }

WallTime schedulerWallClock() { return scheduler().wallNow(); }
Task<Prefs*> processPrefs() { return Prefs::instance(); }

// Compares keys exactly, so lookups by region go through _key first. The pointer leads into the
// vector and is good only until rows is next changed.
std::pair<std::string, LocationRtt>* findRow(CacheState& s, std::string_view key) {
  for (auto& row : s.rows)
    if (row.first == key) return &row;
  return nullptr;
}

// A row exactly 86400 s old still counts, and so does one dated in the future, whose age is
// negative.
bool valid(const LocationRtt& row) { return row.age() <= kRttRowValidity; }

std::string trimmedLower(std::string_view text) { return lowerAscii(trimAscii(text)); }

void locationRttCacheStore(CacheState& s, const std::string& key, LocationRtt row) {
  if (auto* existing = findRow(s, key)) {
    existing->second = std::move(row);
  } else {
    s.rows.emplace_back(key, std::move(row));
  }
}

Task<void> runLoad(std::shared_ptr<CacheState> s) {
  try {
    Prefs* prefs = co_await s->prefs();
    // After a reset the merge would land in the new state, because _mergeStored writes to the
    // current one.
    if (!prefs || s != stateHolder()) co_return;
    auto text = prefs->getString(LocationRttCache::kPrefsKey);
    if (!text) co_return;
    LocationRttCache::_mergeStored(*text);
  } catch (const std::exception& e) {
    kLocationRttCacheLog.warn("stored round-trip times not loaded: {}", e.what());
  }
}

Task<void> runSave(std::shared_ptr<CacheState> s) {
  try {
    try {
      // Without this wait the write below could replace the stored rows with only those recorded
      // in this run.
      co_await LocationRttCache::load();
    } catch (const std::exception&) {
    }
    // Cleared just before the text is taken, with no suspension between: rows recorded while the
    // load ran are in this text, and one recorded during the write below queues a save of its own.
    s->saveQueued = false;
    if (s != stateHolder()) co_return;
    const std::string text = LocationRttCache::_storedText();
    std::erase_if(s->rows, [](const auto& row) { return !valid(row.second); });
    if (!s->prefs) co_return;
    Prefs* prefs = co_await s->prefs();
    if (!prefs) co_return;
    co_await prefs->setString(LocationRttCache::kPrefsKey, text);
  } catch (const std::exception& e) {
    s->saveQueued = false;
    kLocationRttCacheLog.warn("round-trip times not saved: {}", e.what());
  }
}

}  // namespace

Duration LocationRtt::age() const {
  return std::chrono::duration_cast<Duration>(LocationRttCache::clock() - at);
}

std::string LocationRtt::toString() const {
  const auto ms_ = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
  std::string out = fmt::format("LocationRtt({} ms, {}, {}", ms, source, ms_);
  if (context) out += ", " + *context;
  return out + ")";
}

LocationRttCache::Clock& LocationRttCache::now() {
  auto& s = st();
  if (!s.now) s.now = schedulerWallClock;
  return s.now;
}

LocationRttCache::PrefsAccess& LocationRttCache::prefs() {
  auto& s = st();
  if (!s.prefs) s.prefs = processPrefs;
  return s.prefs;
}

WallTime LocationRttCache::clock() { return now()(); }

const ValueNotifier<int64_t>& LocationRttCache::changes() { return st().changes; }

void LocationRttCache::_changed() {
  auto& c = st().changes;
  c.setValue(c.value() + 1);
}

std::string LocationRttCache::_key(std::string_view region) { return trimmedLower(region); }

Task<void> LocationRttCache::load() {
  auto s = stateHolder();
  // Fills in the default access before runLoad calls through s->prefs, which may still be null.
  prefs();
  if (!s->loading) s->loading = runLoad(s);
  return *s->loading;
}

std::optional<LocationRtt> LocationRttCache::of(std::string_view region) {
  const auto* row = findRow(st(), _key(region));
  if (!row || !valid(row->second)) return std::nullopt;
  return row->second;
}

std::optional<LocationRtt> LocationRttCache::bestOf(const std::vector<std::string>& regions) {
  std::optional<LocationRtt> best;
  for (const auto& region : regions) {
    auto row = of(region);
    // Strictly lower, so a tie keeps the earlier region: for 40, 35 and 35 ms the second is
    // answered.
    if (row && (!best || row->ms < best->ms)) best = std::move(row);
  }
  return best;
}

std::optional<LocationRtt> LocationRttCache::reusable(std::string_view region,
                                                      const std::optional<std::string>& context) {
  if (!context) return std::nullopt;
  auto row = of(region);
  if (!row || row->context != context) return std::nullopt;
  const Duration age = row->age();
  // Both ends are included: an age of -60 s or 600 s passes, while 601 s is refused although of()
  // still returns that row.
  if (age < -Duration(kRttReusableAhead) || age > Duration(kRttReusableAge)) return std::nullopt;
  return row;
}

// Stores nothing and answers false for a region that is blank after trimming or a time below 1 ms.
// An existing row is replaced whole, context included.
bool LocationRttCache::_put(std::string_view region, int64_t ms, std::string source, WallTime at,
                            std::optional<std::string> context) {
  const std::string key = _key(region);
  if (key.empty() || ms < 1) return false;
  locationRttCacheStore(st(), key, LocationRtt{ms, at, std::move(source), std::move(context)});
  return true;
}

void LocationRttCache::record(std::string_view region, int64_t ms, std::string source,
                              LocationRttRecordOptions options) {
  if (!_put(region, ms, std::move(source), clock(), std::move(options.context))) return;
  _changed();
  _queueSave();
}

void LocationRttCache::recordAll(const std::vector<std::pair<std::string, int64_t>>& rows,
                                 const std::optional<std::string>& context,
                                 const std::string& source) {
  const WallTime at = clock();
  bool stored = false;
  // _put stands first so that it runs for each row; with the operands swapped, the first stored
  // row would short-circuit the rest. The batch shares one time, one notification and one save
  // request.
  for (const auto& [region, ms] : rows) stored = _put(region, ms, source, at, context) || stored;
  if (!stored) return;
  _changed();
  _queueSave();
}

// The flag folds a burst into one write: three records in a row schedule a single microtask.
void LocationRttCache::_queueSave() {
  auto s = stateHolder();
  if (s->saveQueued) return;
  s->saveQueued = true;
  scheduleMicrotask([s] { spawn(runSave(s), "location_rtt_save"); });
}

int LocationRttCache::_mergeStored(std::string_view text) {
  const nlohmann::ordered_json decoded = parseOrderedJsonBounded(text);
  if (decoded.is_discarded() || !decoded.is_object()) return 0;
  const auto rowsIt = decoded.find("rows");
  if (rowsIt == decoded.end() || !rowsIt->is_object()) return 0;
  auto& s = st();
  int stored = 0;
  try {
    for (const auto& [name, value] : rowsIt->items()) {
      if (name.empty() || !value.is_object()) continue;
      const auto ms = value.find("ms");
      const auto at = value.find("at");
      if (ms == value.end() || !ms->is_number_integer() || at == value.end() ||
          !at->is_number_integer())
        continue;
      if (ms->is_number_unsigned() ? ms->get<uint64_t>() == 0 : ms->get<int64_t>() < 1) continue;
      // Checked while still unsigned: 18446744073709551615 read as int64_t would become -1 and
      // pass the range test below.
      if (at->is_number_unsigned() && at->get<uint64_t>() > static_cast<uint64_t>(kMaxStoredMs))
        throw std::out_of_range("stored time out of range");
      const int64_t atMs = at->get<int64_t>();
      if (atMs > kMaxStoredMs || atMs < -kMaxStoredMs)
        throw std::out_of_range("stored time out of range");
      int64_t msValue = 0;
      if (ms->is_number_unsigned()) {
        const uint64_t u = ms->get<uint64_t>();
        msValue = u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
      } else {
        msValue = ms->get<int64_t>();
      }
      LocationRtt row;
      row.ms = msValue;
      row.at =
          WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(atMs)));
      const auto src = value.find("src");
      if (src != value.end() && src->is_string()) row.source = src->get<std::string>();
      const auto ctx = value.find("ctx");
      if (ctx != value.end() && ctx->is_string() && !ctx->get<std::string>().empty())
        row.context = ctx->get<std::string>();
      // A row in memory wins when it is as new or newer, so a measurement recorded while the load
      // was waiting is not undone by an older stored one.
      if (const auto* kept = findRow(s, name); kept && kept->second.at >= row.at) continue;
      locationRttCacheStore(s, name, std::move(row));
      ++stored;
    }
  } catch (...) {
    // Rows merged before the bad one stay, so listeners are told of them before the error goes on
    // to the caller.
    if (stored > 0) _changed();
    throw;
  }
  if (stored > 0) _changed();
  return stored;
}

// One valid row gives, for example, {"v":1,"rows":{"de":{"ms":35,"at":1000,"src":"x"}}}; "ctx" is
// added only when the row has a context.
std::string LocationRttCache::_storedText() {
  nlohmann::ordered_json rows = nlohmann::ordered_json::object();
  for (const auto& [key, row] : st().rows) {
    if (!valid(row)) continue;
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    r["ms"] = row.ms;
    r["at"] = std::chrono::floor<std::chrono::milliseconds>(row.at.time_since_epoch()).count();
    r["src"] = row.source;
    if (row.context) r["ctx"] = *row.context;
    rows[key] = std::move(r);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["v"] = 1;
  out["rows"] = std::move(rows);
  return out.dump();
}

std::vector<std::pair<std::string, LocationRtt>> LocationRttCache::rowsForTest() {
  return st().rows;
}

// Also drops a replaced clock or preferences access and lets load() run afresh.
void LocationRttCache::resetForTest() { stateHolder() = std::make_shared<CacheState>(); }

}  // namespace quelvo

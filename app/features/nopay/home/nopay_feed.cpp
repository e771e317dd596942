/*
 * Sends each event on to the outbox, then folds the probe, connect and check events into fields
 * that view() copies out for the home. onStart() lays down one row per candidate, later probe
 * results fill those rows by label, and onConnect() adds the places of the route. Results count
 * only for labels already present, so onStart() has to come before them. It rebuilds the rows
 * alone: the places, the pair mark and the done mark of an earlier run last until reset(), which
 * belongs before it.
 */
#include "features/nopay/home/nopay_feed.h"

#include <algorithm>
#include <exception>

#include "services/location_rtt_cache/location_rtt_cache.h"

namespace quelvo {

namespace {

std::optional<std::string> nopayFeedText(const NopayJson& props, const char* key) {
  auto it = props.find(key);
  if (it == props.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool nopayFeedTrue(const NopayJson& props, const char* key) {
  auto it = props.find(key);
  return it != props.end() && it->is_boolean() && it->get<bool>();
}

std::optional<int64_t> nopayFeedInt(const NopayJson& props, const char* key) {
  auto it = props.find(key);
  if (it == props.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_float()) {
    double ms = it->get<double>();
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. The
    // bounds keep the cast defined; it cuts the fraction off, so 12.9 becomes 12.
    if (!(ms > -1e15 && ms < 1e15)) return std::nullopt;
    return static_cast<int64_t>(ms);
  }
  return it->get<int64_t>();
}

NopayPlace nopayFeedPlace(const NopayRouteNode& node) {
  return {node.country, node.countryName, node.cityName};
}

}  // namespace

void NopayFeed::log(std::string name, NopayJson props) {
  events_.log(name, props);
  bool observed = false;
  try {
    // Props that are no object become an empty one, so an event that matters by name alone, such
    // as nopay_pair_fallback, still counts.
    observed = _observe(name, props.is_object() ? props : NopayJson::object());
  } catch (const std::exception&) {
    // The event is in the outbox already; a malformed one only leaves the progress as it was.
    observed = true;
  }
  if (observed) notifyListeners();
}

bool NopayFeed::_observe(const std::string& name, const NopayJson& props) {
  if (name == "nopay_probe_result") {
    _probeResult(props);
  } else if (name == "nopay_pair_fallback") {
    pair_ = true;
    probesDone_ = true;
  } else if (name == "nopay_connect_attempt") {
    _connectAttempt(props);
  } else if (name == "nopay_connect_result") {
    if (nopayFeedTrue(props, "ok")) connected_ = true;
  } else if (name == "nopay_checks_result") {
    _checksResult(props);
  } else if (name == "nopay_pick_finished") {
    probesDone_ = true;
    if (nopayFeedText(props, "decision") == "pair") pair_ = true;
  } else {
    return false;
  }
  return true;
}

// The pointer leads into rows_, so it holds only until a row is added or the rows are cleared. A
// missing or unknown label gives null.
NopayProbeRow* NopayFeed::_row(const NopayJson& props, const char* key) {
  auto label = nopayFeedText(props, key);
  if (!label) return nullptr;
  auto it = rowAt_.find(*label);
  return it == rowAt_.end() ? nullptr : &rows_[it->second].second;
}

void NopayFeed::_probeResult(const NopayJson& props) {
  NopayProbeRow* found = _row(props, "candidate");
  if (!found) return;
  NopayProbeRow& row = *found;
  row.ok = nopayFeedTrue(props, "ok");
  row.ms = nopayFeedInt(props, "ms");
  auto region = nopayFeedText(props, "region");
  if (*row.ok && row.kind == "single" && row.ms && region) {
    LocationRttCache::record(*region, *row.ms, "nopay_pick");
  }
  // Tests whether ok has a value, not whether it is true: a failed probe is finished as well. With
  // rows at 40 ms, failed without a time, and 95 ms, the slowest is 95.
  bool all = std::all_of(rows_.begin(), rows_.end(), [](const auto& r) { return r.second.ok; });
  if (!all) return;
  probesDone_ = true;
  int64_t slowest = 0;
  for (const auto& r : rows_) slowest = std::max(slowest, r.second.ms.value_or(0));
  slowestMs_ = slowest;
}

// An attempt starts the connected mark and the chips over but keeps checks_. It also means the
// picking has ended, hence probesDone_ even with probes unanswered.
void NopayFeed::_connectAttempt(const NopayJson& props) {
  connected_ = false;
  checkStates_.clear();
  auto mode = nopayFeedText(props, "mode");
  if (mode == "single") {
    if (const NopayProbeRow* row = _row(props, "candidate")) singlePlace_ = row->place;
  } else if (mode == "pair") {
    pair_ = true;
    if (const NopayProbeRow* row = _row(props, "entry")) {
      entryPlace_ = row->place;
      if (row->ms) entryMs_ = row->ms;
    }
  }
  probesDone_ = true;
}

void NopayFeed::_checksResult(const NopayJson& props) {
  NopayJson merged = checks_ ? *checks_ : NopayJson::object();
  for (const auto& [key, value] : props.items()) merged[key] = value;
  checks_ = std::move(merged);
  for (const auto& [category, key] : NopayWire<NopayCheckCategory>::kNames) {
    auto it = props.find(std::string(key));
    if (it == props.end() || !it->is_object()) continue;
    // What is neither ok nor unchecked stays failed: ok false with err "unchecked" gives
    // unverified, an empty object gives failed. Categories missing from this event keep their
    // chip.
    NopayChipState state = NopayChipState::failed;
    if (nopayFeedTrue(*it, "ok")) {
      state = NopayChipState::ok;
    } else if (nopayFeedText(*it, "err") == "unchecked") {
      state = NopayChipState::unverified;
    }
    checkStates_[category] = state;
  }
}

// The first row of a duplicate label wins. The index is taken before the append, so it names the
// slot the row is about to fill.
void NopayFeed::_addRow(const std::string& label, NopayProbeRow row) {
  if (rowAt_.count(label)) return;
  rowAt_[label] = rows_.size();
  rows_.emplace_back(label, std::move(row));
}

void NopayFeed::onStart(NopayStart start) {
  rows_.clear();
  rowAt_.clear();
  for (const auto& c : start.singles) {
    _addRow(c.label,
            {{c.country, c.countryName, c.cityName}, "single", std::nullopt, std::nullopt});
  }
  if (start.pairAvailable) {
    for (const auto& e : start.entries) {
      _addRow(e.label,
              {{e.country, e.countryName, e.cityName}, "entry", std::nullopt, std::nullopt});
    }
  }
  start_ = std::move(start);
  notifyListeners();
}

void NopayFeed::onConnect(NopayConnect connect) {
  if (connect.route.exit) singlePlace_ = nopayFeedPlace(*connect.route.exit);
  if (connect.mode == NopayMode::pair && connect.route.entry) {
    const NopayRouteNode& entry = *connect.route.entry;
    entryPlace_ = nopayFeedPlace(entry);
    // A time already taken from the connect attempt stays; otherwise the entry's own probe
    // supplies it, if it has one.
    if (!entryMs_) {
      auto it = rowAt_.find(entry.label);
      if (it != rowAt_.end()) entryMs_ = rows_[it->second].second.ms;
    }
    pair_ = true;
  }
  connect_ = std::move(connect);
  ++connectSerial_;
  notifyListeners();
}

// connectSerial_ also runs on, so an old number doesn't return for a later answer.
void NopayFeed::reset() {
  rows_.clear();
  rowAt_.clear();
  checkStates_.clear();
  probesDone_ = false;
  pair_ = false;
  connected_ = false;
  slowestMs_.reset();
  singlePlace_.reset();
  entryPlace_.reset();
  entryMs_.reset();
  checks_.reset();
  notifyListeners();
}

void NopayFeed::clearChecks() {
  checkStates_.clear();
  checks_.reset();
  notifyListeners();
}

std::vector<NopayProbeRow> NopayFeed::probes() const {
  std::vector<NopayProbeRow> out;
  out.reserve(rows_.size());
  for (const auto& r : rows_) out.push_back(r.second);
  return out;
}

// Missing times become 0 here; slowestMs() and entryMs() still tell none from zero.
NopayPickView NopayFeed::view(std::string homeCountry, std::string homeCountryName) const {
  NopayPickView v;
  v.homeCountry = std::move(homeCountry);
  v.homeCountryName = std::move(homeCountryName);
  v.probes = probes();
  v.probesDone = probesDone_;
  v.slowestMs = slowestMs_.value_or(0);
  v.pair = pair_;
  v.singlePlace = singlePlace_;
  v.entryPlace = entryPlace_;
  v.entryMs = entryMs_.value_or(0);
  v.connected = connected_;
  return v;
}

}  // namespace quelvo

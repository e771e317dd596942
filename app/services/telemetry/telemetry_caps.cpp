/*
 * Decides which high-volume diagnostic events a queue may take and keeps count of those it
 * refuses. A process-wide state holds the limited names and the per-name rate; applyServerLimits
 * changes it and later admit calls read it. Byte, hour, minute and second checks run in that
 * order, and the first one to fail names the reason. Refusals gather per queue until takeSummaries
 * hands them out and forgets them.
 */
#include "services/telemetry/telemetry_caps.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/log.h"

namespace quelvo {

namespace {

constexpr Logger kTelemetryCapsLog("telemetry");

constexpr std::array<std::string_view, 3> kByteCapped = {"ui_interaction", "api_request_started",
                                                         "api_request_finished"};
constexpr std::array<std::string_view, 5> kLimitable = {"api_request_finished",
                                                        "api_request_started", "navigation_changed",
                                                        "ui_interaction", "ui_notice_shown"};
constexpr std::array<std::string_view, 2> kNeverLimited = {"diagnostic_storage_failed",
                                                           "diagnostic_event_rejected"};

template <size_t N>
bool among(const std::array<std::string_view, N>& set, std::string_view name) {
  for (auto n : set) {
    if (n == name) return true;
  }
  return false;
}

// Built from kLimitable, so until the backend sends a list, every name that can be limited is
// limited.
std::set<std::string, std::less<>> defaultLimited() {
  return {kLimitable.begin(), kLimitable.end()};
}

struct CapsState {
  int64_t namePerMinute = 300;
  std::set<std::string, std::less<>> limited = defaultLimited();
};

CapsState& caps() {
  static CapsState state;
  return state;
}

}  // namespace

bool isByteCappedName(std::string_view name) { return among(kByteCapped, name); }
bool isNeverLimitedName(std::string_view name) { return among(kNeverLimited, name); }

int64_t TelemetryCaps::namePerMinute() { return caps().namePerMinute; }
const std::set<std::string, std::less<>>& TelemetryCaps::limitedNames() { return caps().limited; }

// A name on the never-limited list stays unlimited whatever the current set holds, and through
// isKeyEvent it therefore counts as a key event.
bool TelemetryCaps::isLimited(std::string_view name) {
  return caps().limited.count(name) > 0 && !isNeverLimitedName(name);
}

void TelemetryCaps::resetForTest() { caps() = CapsState(); }

// Each setting is read on its own, and a missing or wrongly typed one leaves the current value in
// place.
void TelemetryCaps::applyServerLimits(const nlohmann::json& limits) {
  if (!limits.is_object()) return;
  if (auto it = limits.find("name_per_minute"); it != limits.end() && it->is_number()) {
    const double v = it->get<double>();
    if (v >= 0 && v <= 100000) {
      // Zero turns the per-name cap off, since NameRate::take admits everything at a limit of 0.
      // Otherwise 60 to 100000 is accepted and rounded down, so 90.7 becomes 90, while 0.5 or 59
      // changes nothing.
      if (v == 0) {
        caps().namePerMinute = 0;
      } else if (v >= 60) {
        caps().namePerMinute = static_cast<int64_t>(std::floor(v));
      } else {
        kTelemetryCapsLog.debug("name_per_minute={} below 60 ignored", it->dump());
      }
    }
  }
  if (auto it = limits.find("limited_names"); it != limits.end() && it->is_array()) {
    // A rate accepted above stays in force even when the list is refused here or in the loop
    // below.
    if (it->size() > 200) return;
    for (const auto& e : *it) {
      // One entry that is not a string rejects the whole list, before anything has been built from
      // it.
      if (!e.is_string()) return;
    }
    // The new set is built aside and replaces the old one whole. Unknown names are skipped, so the
    // backend can narrow the app's list but not extend it; an empty array leaves no name limited.
    std::set<std::string, std::less<>> next;
    for (const auto& e : *it) {
      const std::string name = e.get<std::string>();
      if (among(kLimitable, name) && !isNeverLimitedName(name)) {
        next.insert(name);
      } else {
        kTelemetryCapsLog.debug("limited name {} not in the app list ignored", name);
      }
    }
    caps().limited = std::move(next);
  }
}

// Integer division gives the window number: with 1000 ms windows, 1999 falls in window 1 and 2000
// opens window 2 with a fresh count. Refused calls are counted too, but the count restarts with
// the next window.
bool RateWindow::take(int64_t nowMs) {
  const int64_t w = nowMs / windowMs;
  if (w != windowIndex) {
    windowIndex = w;
    windowCount = 0;
  }
  ++windowCount;
  return windowCount <= maxPerWindow;
}

bool NameRate::take(const std::string& name, int64_t nowMs, int64_t limit) {
  // A limit of zero or less means no cap, and nothing is recorded for the name.
  if (limit <= 0) return true;
  const int64_t m = nowMs / 60'000;
  auto it = minuteOf.find(name);
  if (it == minuteOf.end() || it->second != m) {
    // Keeps the two maps from growing without end. Both are cleared together because they share
    // their keys; the other names then start again from zero within the same minute.
    if (minuteOf.size() > 500) {
      minuteOf.clear();
      minuteCounts.clear();
    }
    minuteOf[name] = m;
    minuteCounts[name] = 0;
  }
  return ++minuteCounts[name] <= limit;
}

// The checks form one else-if chain, so a refused event uses up nothing in the checks after it: a
// ui_interaction over the hourly cap leaves the minute and second counts untouched. The second
// window is shared by all byte-capped names, so with the default of 50 the 51st such event in a
// second is refused.
std::optional<std::string> JournalAdmission::admit(bool aggregated, int64_t bytes,
                                                   const std::string& name, int64_t nowMs,
                                                   int64_t pending, const std::string& queue) {
  if (aggregated) return std::nullopt;
  const bool capped = isByteCappedName(name);
  const bool limited = TelemetryCaps::isLimited(name);
  if (!capped && !limited) return std::nullopt;
  std::optional<std::string> reason;
  // Landing exactly on the cap is still admitted; only a sum above it overflows.
  if (capped && bytes + pending > byteCap) {
    reason = "overflow";
  } else if (name == "ui_interaction" && !perHour.take(nowMs)) {
    reason = "hourly_capped";
  } else if (limited && !perName.take(name, nowMs, TelemetryCaps::namePerMinute())) {
    reason = "name_rate_capped";
  } else if (capped && !perSecond.take(nowMs)) {
    reason = "rate_capped";
  }
  if (reason) countDrop(queue, *reason, bytes);
  return reason;
}

void JournalAdmission::countDrop(const std::string& queue, const std::string& reason,
                                 int64_t bytes) {
  auto& reasons = dropTotals_[queue];
  for (auto& [r, total] : reasons) {
    if (r == reason) {
      ++total.count;
      total.bytes += bytes;
      return;
    }
  }
  reasons.push_back({reason, DropTotal{1, bytes}});
}

std::vector<nlohmann::ordered_json> JournalAdmission::takeSummaries(bool force, int64_t nowMs,
                                                                    const std::string& queue) {
  auto it = dropTotals_.find(queue);
  if (it == dropTotals_.end() || it->second.empty()) return {};
  // The interval only holds back unforced calls: 59,999 ms after the last summaries the totals
  // stay and keep growing, at 60,000 ms they are handed out.
  if (!force) {
    auto last = lastSummaryAt_.find(queue);
    if (last != lastSummaryAt_.end() && nowMs - last->second < kSummaryIntervalMs) return {};
  }
  lastSummaryAt_[queue] = nowMs;
  std::vector<nlohmann::ordered_json> out;
  for (const auto& [reason, total] : it->second) {
    nlohmann::ordered_json m;
    m["reason"] = reason;
    m["occurrence_count"] = total.count;
    m["discarded_bytes"] = total.bytes;
    m["ok"] = false;
    out.push_back(std::move(m));
  }
  // The totals are gone after this, so the caller holds the only copy. The time in lastSummaryAt_
  // stays and spaces out the next summaries.
  dropTotals_.erase(it);
  return out;
}

std::vector<std::string> JournalAdmission::queuesWithDrops() const {
  std::vector<std::string> out;
  for (const auto& [q, reasons] : dropTotals_) {
    if (!reasons.empty()) out.push_back(q);
  }
  return out;
}

bool JournalAdmission::hasDropped() const { return !queuesWithDrops().empty(); }

}  // namespace quelvo

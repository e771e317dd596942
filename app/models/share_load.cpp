/*
 * Reads a load report, sorts its percentages into colour zones and writes it back under the same
 * keys. Counts and percentages fall back to fixed defaults, while the limits stay optional, so a
 * limit that was not sent is not written either.
 */
#include "models/share_load.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quelvo {
namespace {

int64_t lenient(const RecordJson* value, int64_t fallback) {
  return record_json::truncatedInteger(value).value_or(fallback);
}

}  // namespace

ShareLoad::Zone ShareLoad::zone() const { return zoneOf(nowPct); }

// Red is tested first, so it wins if the thresholds overlap. With the defaults 60 and 85, 59 is
// green, 60 and 84 are yellow and 85 is red.
ShareLoad::Zone ShareLoad::zoneOf(int64_t pct) const {
  if (pct >= redPct) return Zone::red;
  if (pct < yellowPct) return Zone::green;
  return Zone::yellow;
}

std::optional<ShareLoad> ShareLoad::fromJson(const RecordJson& value) {
  using namespace record_json;
  if (!value.is_object()) return std::nullopt;
  ShareLoad load;
  load.guests = lenient(member(value, "guests"), 0);
  load.guestsToday = lenient(member(value, "guests_today"), 0);
  load.measured = trueOnly(member(value, "measured"));
  // Loads are held to 0..100, so 130 becomes 100 and -5 becomes 0. The thresholds below are taken
  // as sent, without such bounds.
  load.nowPct = std::clamp<int64_t>(lenient(member(value, "now_pct"), 0), 0, 100);
  load.peak24hPct = std::clamp<int64_t>(lenient(member(value, "peak_24h_pct"), 0), 0, 100);
  load.fresh = trueOnly(member(value, "fresh"));
  load.yellowPct = lenient(member(value, "yellow_pct"), 60);
  load.redPct = lenient(member(value, "red_pct"), 85);
  if (const RecordJson* hourly = member(value, "hourly"); hourly != nullptr && hourly->is_array()) {
    // An unreadable entry is stored as -1 instead of being skipped, so each later value keeps its
    // position in the series.
    for (const auto& entry : *hourly) load.hourly.push_back(lenient(&entry, -1));
  }
  load.maxInvitations = integerOnly(member(value, "max_invitations"));
  load.kestrixKeyLimit = integerOnly(member(value, "kestrix_key_limit"));
  load.kestrixKeyWindowHours = integerOnly(member(value, "kestrix_key_window_hours"));
  load.kestrixKeysUsed = integerOnly(member(value, "kestrix_keys_used"));
  if (const RecordJson* s = member(value, "kestrix_count_semantics");
      s != nullptr && s->is_string()) {
    load.kestrixCountSemantics = s->get<std::string>();
  }
  return load;
}

RecordJson ShareLoad::toJson() const {
  RecordJson out = RecordJson::object();
  out["guests"] = guests;
  out["guests_today"] = guestsToday;
  out["measured"] = measured;
  out["now_pct"] = nowPct;
  out["peak_24h_pct"] = peak24hPct;
  out["fresh"] = fresh;
  out["yellow_pct"] = yellowPct;
  out["red_pct"] = redPct;
  // An empty list is left out; fromJson turns the missing key into an empty list again.
  if (!hourly.empty()) out["hourly"] = hourly;
  if (maxInvitations) out["max_invitations"] = *maxInvitations;
  if (kestrixKeyLimit) out["kestrix_key_limit"] = *kestrixKeyLimit;
  if (kestrixKeyWindowHours) out["kestrix_key_window_hours"] = *kestrixKeyWindowHours;
  if (kestrixKeysUsed) out["kestrix_keys_used"] = *kestrixKeysUsed;
  if (kestrixCountSemantics) out["kestrix_count_semantics"] = *kestrixCountSemantics;
  return out;
}

}  // namespace quelvo

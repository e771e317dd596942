/*
 * Orders measured locations and picks from that order. topAbroad relies on the ranking, while
 * bestEntry compares ms itself, so the two can disagree: with the full check, 40 ms at 90 Mbps
 * ranks before 20 ms at 50 Mbps, yet bestEntry gives the 20 ms entry.
 */
#include "features/best_location/best_location_result.h"

#include <algorithm>
#include <set>

namespace quelvo {

int64_t LocationLatency::ms() const {
  if (!rtt) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(*rtt).count();
}

std::optional<LocationLatency> BestLocationResult::bestEntry() const {
  std::optional<LocationLatency> best;
  // On equal whole milliseconds the earlier entry stays: 20.1 and 20.9 ms both count as 20.
  for (const auto& entry : ranked)
    if (entry.rtt && (!best || entry.ms() < best->ms())) best = entry;
  return best;
}

std::vector<LocationLatency> BestLocationResult::topAbroad() const {
  std::vector<LocationLatency> out;
  std::set<std::string> countries;
  for (const auto& entry : ranked) {
    if (out.size() >= 3) break;
    if (!entry.rtt) continue;
    if (clientCountryId && entry.country.id == *clientCountryId) continue;
    // insert reports false for a country already taken, so its highest-ranked entry is the one
    // kept.
    if (!countries.insert(entry.country.id).second) continue;
    out.push_back(entry);
  }
  return out;
}

std::vector<LocationLatency> BestLocationResult::rank(std::vector<LocationLatency> entries,
                                                      bool fullCheck) {
  auto validMbps = [](const LocationLatency& e) -> std::optional<double> {
    return e.download ? e.download->mbps() : std::nullopt;
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const LocationLatency& a, const LocationLatency& b) {
                     // This test must come first: ms() is 0 without an RTT, which would otherwise
                     // sort unreachable entries to the front.
                     if (a.rtt.has_value() != b.rtt.has_value()) return a.rtt.has_value();
                     if (fullCheck) {
                       const auto ma = validMbps(a);
                       const auto mb = validMbps(b);
                       if (ma.has_value() != mb.has_value()) return ma.has_value();
                       if (ma && mb && *ma != *mb) return *ma > *mb;
                     }
                     return a.ms() < b.ms();
                   });
  return entries;
}

}  // namespace quelvo

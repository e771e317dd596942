/*
 * Picks at most one event from each batch for a notice, judging by the highest seq seen, the time
 * of the last pick and the hashes of recently picked rules. The first call only sets the baseline.
 * Later calls move it past the whole batch, whether or not an event was picked.
 */
#include "services/notifications/blocked_os_rule_gate.h"

#include <algorithm>

#include "foundation/sha256.h"

namespace quelvo {

void BlockedOsRuleGate::reset() {
  lastSeq_ = -1;
  lastNotifiedAt_.reset();
  recentRules_.clear();
}

std::vector<std::string> BlockedOsRuleGate::recentRules() const {
  std::vector<std::string> out;
  for (const auto& [hash, at] : recentRules_) out.push_back(hash);
  return out;
}

std::optional<BlockedSite> BlockedOsRuleGate::next(const std::vector<BlockedSite>& events) {
  if (events.empty()) {
    // An empty first look sets the baseline to 0, so a later event with seq 1 already counts as
    // new.
    if (lastSeq_ < 0) lastSeq_ = 0;
    return std::nullopt;
  }
  int64_t largest = events.front().seq;
  for (const auto& e : events) largest = std::max(largest, e.seq);
  if (lastSeq_ < 0) {
    lastSeq_ = largest;
    return std::nullopt;
  }
  const MonoTime now = scheduler().now();
  std::optional<BlockedSite> candidate;
  std::string candidateHash;
  for (const auto& e : events) {
    if (e.seq <= lastSeq_ || e.seq <= 0) continue;
    if (lastNotifiedAt_ && now - *lastNotifiedAt_ < kBlockedOsNoticeGap) continue;
    const std::string hash = sha256Hex(e.rule);
    const auto known = std::find_if(recentRules_.begin(), recentRules_.end(),
                                    [&](const auto& entry) { return entry.first == hash; });
    if (known != recentRules_.end() && now - known->second < kBlockedOsRuleGap) continue;
    candidate = e;
    candidateHash = hash;
    break;
  }
  // Events passed over are not kept for later: with a baseline of 5 and events 6 and 7, picking 6
  // moves it to 7 and drops 7.
  lastSeq_ = largest;
  if (!candidate) return std::nullopt;
  // A full map gives up its earliest entry even when the candidate's rule is already in it.
  if (recentRules_.size() >= kBlockedOsRecentRulesMax) recentRules_.erase(recentRules_.begin());
  const auto known = std::find_if(recentRules_.begin(), recentRules_.end(),
                                  [&](const auto& entry) { return entry.first == candidateHash; });
  if (known != recentRules_.end()) {
    // Only the time changes, not the position, so eviction follows insertion order rather than
    // latest use.
    known->second = now;
  } else {
    recentRules_.emplace_back(candidateHash, now);
  }
  lastNotifiedAt_ = now;
  return candidate;
}

}  // namespace quelvo

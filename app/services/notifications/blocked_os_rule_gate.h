#pragma once
// Which new blocked-site event of a custody becomes a notice: never the events present at the
// first look, at most one per 30 s, and one rule at most every 10 min. Gaps are measured on the
// scheduler's monotonic clock, so setting the wall clock back cannot silence notices.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scheduler.h"
#include "services/split_routing/split_blocked_sites.h"

namespace quelvo {

inline constexpr auto kBlockedOsNoticeGap = std::chrono::seconds(30);
inline constexpr auto kBlockedOsRuleGap = std::chrono::minutes(10);
inline constexpr size_t kBlockedOsRecentRulesMax = 100;

class BlockedOsRuleGate {
 public:
  std::optional<BlockedSite> next(const std::vector<BlockedSite>& events);
  void reset();

  int64_t lastSeq() const { return lastSeq_; }
  // Rule hashes in insertion order.
  std::vector<std::string> recentRules() const;

 private:
  int64_t lastSeq_ = -1;
  std::optional<MonoTime> lastNotifiedAt_;
  std::vector<std::pair<std::string, MonoTime>> recentRules_;
};

}  // namespace quelvo

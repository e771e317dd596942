#pragma once
// Admission of high-volume diagnostic events into the journal: a byte cap per queue for the
// heaviest names, an hourly cap for interactions, a per-name cap per minute for the limited names
// and a per-second cap. Refusals are counted per queue and reason and written back as summary
// events. The backend may narrow the limited names and change the per-name rate.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

inline constexpr int64_t kJournalByteCap = int64_t{20} << 20;
// Above this a delivery pass trims the oldest limited lines down to kJournalTrimTarget.
inline constexpr int64_t kJournalHardMax = int64_t{48} << 20;
// No queue grows past this, key events included: later events are refused ("overflow") and a
// delivery pass trims the oldest lines of any name back to kJournalHardMax.
inline constexpr int64_t kJournalAbsoluteMax = int64_t{64} << 20;
inline constexpr int64_t kSummaryIntervalMs = 60'000;

bool isByteCappedName(std::string_view name);
bool isNeverLimitedName(std::string_view name);

class TelemetryCaps {
 public:
  static int64_t namePerMinute();
  static const std::set<std::string, std::less<>>& limitedNames();
  static bool isLimited(std::string_view name);
  static bool isKeyEvent(std::string_view name) { return !isLimited(name); }
  // The "client_limits" object of a batch answer.
  static void applyServerLimits(const nlohmann::json& limits);
  static void resetForTest();
};

// A fixed window counter aligned to the epoch.
struct RateWindow {
  int64_t maxPerWindow;
  int64_t windowMs;
  int64_t windowIndex = -1;
  int64_t windowCount = 0;

  RateWindow(int64_t max, int64_t window) : maxPerWindow(max), windowMs(window) {}
  bool take(int64_t nowMs);
};

struct NameRate {
  std::map<std::string, int64_t, std::less<>> minuteOf;
  std::map<std::string, int64_t, std::less<>> minuteCounts;
  bool take(const std::string& name, int64_t nowMs, int64_t limit);
};

struct DropTotal {
  int64_t count = 0;
  int64_t bytes = 0;
};

class JournalAdmission {
 public:
  // Empty to admit, else the refusal reason.
  std::optional<std::string> admit(bool aggregated, int64_t bytes, const std::string& name,
                                   int64_t nowMs, int64_t pending, const std::string& queue);
  // Counts a refusal decided elsewhere (the absolute ceiling, dropped unacknowledged events).
  void countDrop(const std::string& queue, const std::string& reason, int64_t bytes);
  // Summary properties due for the queue: {"reason","occurrence_count","discarded_bytes","ok"}.
  std::vector<nlohmann::ordered_json> takeSummaries(bool force, int64_t nowMs,
                                                    const std::string& queue);
  std::vector<std::string> queuesWithDrops() const;
  bool hasDropped() const;

  int64_t byteCap = kJournalByteCap;
  RateWindow perSecond{50, 1000};
  RateWindow perHour{5000, 3'600'000};
  NameRate perName;

 private:
  // Reasons in the order they first occurred, per queue.
  std::map<std::string, std::vector<std::pair<std::string, DropTotal>>> dropTotals_;
  std::map<std::string, int64_t> lastSummaryAt_;
};

}  // namespace quelvo
